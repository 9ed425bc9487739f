#include "platform/StoppableSleep.h"

namespace quillmere {

StoppableSleep::StoppableSleep(std::chrono::milliseconds duration, std::stop_token stop)
    : duration_(duration), timeout_(&timer_, &QTimer::timeout, std::move(stop))
{
    timer_.setSingleShot(true);
}

} // namespace quillmere
