#pragma once

#include <future>
#include <system_error>
#include <type_traits>

// Work that need not hold up the caller: on a thread of its own where the
// system gives one, else done at once. Dropping the future waits for it.
template <class TWork> std::future<std::invoke_result_t<TWork&>> RunSoon(TWork work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        std::promise<std::invoke_result_t<TWork&>> now;
        now.set_value(work());
        return now.get_future();
    }
}
