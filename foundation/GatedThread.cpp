#include "foundation/GatedThread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

struct GatedThread::Gate {
    enum State { Held, Open, Cancelled };
    std::mutex lock;
    std::condition_variable changed;
    State state = Held;  // guarded by lock
};

GatedThread::GatedThread(std::function<void()> body)
    : gate_(std::make_shared<Gate>()), id_(ThreadIdentity::allocate()) {
    try {
        thread_ = ProgramThread([gate = gate_, id = id_, body = std::move(body)] {
            ThreadIdentity::adopt(id);
            {
                std::unique_lock<std::mutex> hold(gate->lock);
                gate->changed.wait(hold, [&] { return gate->state != Gate::Held; });
                if (gate->state == Gate::Cancelled) {
                    return;
                }
            }
            if (body) {
                body();
            }
        });
        created_ = true;
    } catch (const std::system_error&) {
        // Left without a thread: created() says so and every operation is a no-op.
    }
}

GatedThread::~GatedThread() {
    if (!thread_.joinable()) {
        return;
    }
    if (isHeld()) {
        cancel();
        join();
    } else {
        detach();
    }
}

bool GatedThread::isHeld() const {
    std::lock_guard<std::mutex> hold(gate_->lock);
    return gate_->state == Gate::Held;
}

void GatedThread::open() {
    std::lock_guard<std::mutex> hold(gate_->lock);
    if (gate_->state == Gate::Held) {
        gate_->state = Gate::Open;
        gate_->changed.notify_all();
    }
}

void GatedThread::cancel() {
    std::lock_guard<std::mutex> hold(gate_->lock);
    if (gate_->state == Gate::Held) {
        gate_->state = Gate::Cancelled;
        gate_->changed.notify_all();
    }
}

void GatedThread::join() {
    if (thread_.joinable() && ThreadIdentity::current() != id_) {
        thread_.join();
    }
}

void GatedThread::detach() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}
