// Two-dimensional convolution of an image by FFT, with the C++ interface.
// A 48 x 64 test image is blurred by a 5 x 5 binomial kernel: by the
// convolution theorem the circular convolution is the backward transform of
// the product of the two forward transforms, divided by the number of
// pixels. The result is checked against the direct sum.
#include <cmath>
#include <cstdio>
#include <vector>

#include "vrex.hpp"

int main() {
    const int rows = 48, cols = 64, pixels = rows * cols;
    const double weight[5] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
    auto at = [](int r, int c) { return ((r + rows) % rows) * cols + (c + cols) % cols; };

    // The image: a bright rectangle and a diagonal line. The kernel is centred
    // on pixel (0, 0) and wraps around the edges.
    std::vector<vrexpp::complex> image(pixels), kernel(pixels);
    for (int r = 10; r < 30; ++r)
        for (int c = 20; c < 44; ++c) image[at(r, c)] = 1.0;
    for (int d = 0; d < rows; ++d) image[at(d, d)] = 2.0;
    for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc) kernel[at(dr, dc)] = weight[dr + 2] * weight[dc + 2];

    try {
        vrexpp::nd_plan forward({rows, cols}, vrexpp::direction::forward);
        vrexpp::nd_plan backward({rows, cols}, vrexpp::direction::backward, VREX_SAME_ARRAY);
        std::vector<vrexpp::complex> blurred(pixels), spectrum(pixels);
        forward.execute(image, blurred);
        forward.execute(kernel, spectrum);
        for (int i = 0; i < pixels; ++i) blurred[i] *= spectrum[i] / double(pixels);
        backward.execute(blurred);

        double worst = 0.0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                double sum = 0.0;
                for (int dr = -2; dr <= 2; ++dr)
                    for (int dc = -2; dc <= 2; ++dc)
                        sum += weight[dr + 2] * weight[dc + 2] * image[at(r - dr, c - dc)].real();
                worst = std::fmax(worst, std::abs(blurred[at(r, c)] - sum));
            }
        std::printf("%dx%d image, 5x5 kernel: largest difference from the direct sum %.2e\n", rows,
                    cols, worst);
        return worst < 1e-13 ? 0 : 1;
    } catch (const vrexpp::error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
