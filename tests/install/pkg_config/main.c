/* Uses an installed vrex through pkg-config: imports the wisdom file given as
 * the argument, then checks that a forward and a backward transform of size
 * 10 return the input times 10. */
#include <math.h>
#include <stdio.h>

#include "vrex.h"

int main(int argc, char **argv) {
    if (argc > 1) {
        FILE *f = fopen(argv[1], "r");
        if (!f || vrex_import_wisdom_from_file(f) != 0) {
            fprintf(stderr, "cannot import wisdom from %s\n", argv[1]);
            return 1;
        }
        fclose(f);
    }
    vrex_complex x[10], y[10], z[10];
    for (int j = 0; j < 10; ++j) x[j].re = j * 0.5 - 1.0, x[j].im = 1.0 / (j + 1);
    vrex_plan forward = vrex_create_plan(10, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
    vrex_plan backward = vrex_create_plan(10, VREX_DIR_BACKWARD, VREX_BY_ESTIMATE);
    if (!forward || !backward) return 1;
    vrex_one(forward, x, y);
    vrex_one(backward, y, z);
    double worst = 0.0;
    for (int j = 0; j < 10; ++j)
        worst = fmax(worst, hypot(z[j].re - 10 * x[j].re, z[j].im - 10 * x[j].im));
    vrex_destroy_plan(forward);
    vrex_destroy_plan(backward);
    char *wisdom = vrex_export_wisdom_to_string();
    printf("pkg-config consumer: round trip error %.1e, wisdom %s\n", worst, wisdom);
    vrex_free(wisdom);
    vrex_check_memory_leaks();
    return worst < 1e-13 ? 0 : 1;
}
