#include "test_support.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace audioconverter_python {
namespace {

std::atomic<bool> probing{false};
std::atomic<uint64_t> callbacks{0};
std::atomic<uint64_t> callbacks_holding_gil{0};

// The gate: while closed, callbacks wait there. A callback that waits
// `gate_limit` opens it and counts a timeout, so that a binding that held
// the GIL fails the test instead of hanging it.
constexpr auto gate_limit = std::chrono::seconds(20);
std::mutex gate_mutex;
std::condition_variable gate_opened;
bool gate_closed = false;
unsigned waiting_at_gate = 0;
uint64_t gate_timeouts = 0;

}  // namespace

void callback_probe() {
    if (!probing.load(std::memory_order_acquire)) return;
    callbacks.fetch_add(1);
    // PyGILState_Check is 1 when this thread holds the GIL; a released GIL
    // leaves the thread without a current thread state.
    if (PyGILState_Check() != 0) callbacks_holding_gil.fetch_add(1);
    std::unique_lock<std::mutex> lock(gate_mutex);
    if (!gate_closed) return;
    ++waiting_at_gate;
    if (!gate_opened.wait_for(lock, gate_limit, [] { return !gate_closed; })) {
        // Nobody could open it: open it for good, and say so.
        ++gate_timeouts;
        gate_closed = false;
        gate_opened.notify_all();
    }
    --waiting_at_gate;
}

void register_test_support(pybind11::module_ &m) {
    m.def(
        "_probe_callbacks",
        [](bool on) {
            callbacks = 0;
            callbacks_holding_gil = 0;
            probing.store(on, std::memory_order_release);
        },
        pybind11::arg("on"));
    m.def("_probe_counts",
          [] { return pybind11::make_tuple(callbacks.load(), callbacks_holding_gil.load()); });
    m.def(
        "_close_gate",
        [](bool closed) {
            {
                std::lock_guard<std::mutex> lock(gate_mutex);
                gate_closed = closed;
                if (closed) gate_timeouts = 0;
            }
            gate_opened.notify_all();
        },
        pybind11::arg("closed"));
    m.def("_gate_state", [] {
        std::lock_guard<std::mutex> lock(gate_mutex);
        return pybind11::make_tuple(waiting_at_gate, gate_timeouts);
    });
}

}  // namespace audioconverter_python
