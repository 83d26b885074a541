#pragma once
// A while after the last window hid or page loaded, the heap's free pages go back to the system.
// The allocator keeps what start-up, the pages' assets and answers freed, in one arena per thread
// that ran them, and gives back little of it by itself (about 5 MB after a start). The wait lets
// the work that follows (the focus handed back, the page's first requests) free its share first.
#include <glib.h>

#include <memory>

namespace mq::linux_backend {

class HeapReturn {
public:
    // Gives the free heap back once nothing has asked again for the wait. Event loop only. A
    // wait under way when this object goes still ends in its return.
    void soon();

private:
    struct Pending {
        guint source = 0;
    };
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace mq::linux_backend
