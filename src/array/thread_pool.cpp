#include "thread_pool.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "failure.h"

namespace vrex_array {

namespace {

struct job {
    void (*task)(void *, std::size_t, int);
    void *context;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<int> slots{1};  // slot 0 is the caller's
    std::mutex lock;
    std::condition_variable finished_cv;
    bool finished = false;

    // Takes tasks until none is left. Nothing of the caller is touched once
    // the last task has been counted.
    void work(int slot) {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            task(context, i, slot);
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard<std::mutex> hold(lock);
                finished = true;
                finished_cv.notify_all();
            }
        }
    }
};

class pool {
public:
    // Makes sure at least `workers` threads exist.
    bool grow(int workers) {
        std::lock_guard<std::mutex> hold(lock_);
        try {
            while (static_cast<int>(threads_.size()) < workers)
                threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error &) {
            return false;
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }

    // Offers `copies` places in the job to the workers: all or none.
    bool offer(const std::shared_ptr<job> &j, int copies) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            try {
                tickets_.push_back({j, copies});
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
        if (copies == 1)
            wake_.notify_one();
        else
            wake_.notify_all();
        return true;
    }

private:
    void serve() {
        for (;;) {
            std::shared_ptr<job> j;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [this] { return !tickets_.empty(); });
                ticket &t = tickets_.front();
                j = t.of;
                if (--t.places == 0) tickets_.pop_front();
            }
            if (j->next.load(std::memory_order_relaxed) < j->count)
                j->work(j->slots.fetch_add(1, std::memory_order_relaxed));
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    struct ticket {
        std::shared_ptr<job> of;
        int places;  // workers still to join
    };
    std::deque<ticket> tickets_;
    std::vector<std::thread> threads_;
};

// Never destroyed: its threads sleep until the process ends. Made when the
// library is loaded; a child of fork() gets a pool of its own, without the
// parent's workers (which do not exist in the child) and without the state of
// the parent's jobs, and starts its workers on demand.
pool *pool_instance = new pool;
pool &the_pool() { return *pool_instance; }

void child_after_fork() { pool_instance = new pool; }  // the parent's is left as it is
[[maybe_unused]] const int fork_handler = pthread_atfork(nullptr, nullptr, child_after_fork);

}  // namespace

int hardware_threads() {
    static const int count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int>(n);
    }();
    return count;
}

bool run_parallel(std::size_t count, int threads, void (*task)(void *, std::size_t, int),
                  void *context) {
    if (count == 0) return true;
    // More threads than the hardware has would only take turns.
    if (threads > hardware_threads()) threads = hardware_threads();
    if (static_cast<std::size_t>(threads) > count) threads = static_cast<int>(count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) task(context, i, 0);
        return true;
    }
    std::shared_ptr<job> j;
    try {
        j = std::make_shared<job>();
    } catch (const std::bad_alloc &) {
        memory_refused();
        return false;
    }
    j->task = task;
    j->context = context;
    j->count = count;
    pool &p = the_pool();
    if (!p.grow(threads - 1) || !p.offer(j, threads - 1)) {
        memory_refused();
        return false;
    }
    j->work(0);
    std::unique_lock<std::mutex> hold(j->lock);
    j->finished_cv.wait(hold, [&] { return j->finished; });
    return true;
}

}  // namespace vrex_array
