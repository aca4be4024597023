// The log stream's inline parts as the operations use them: one stream per
// thread and kind, shared with this program's own inline copy; texts and
// booleans through the host library's operators, integers through the stream
// itself; flushed when the thread ends, before the worker is released; built
// only by a thread that writes, and built again after a failed construction.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/host/stream_events.h"
#include "vantor/log_stream.h"

namespace vantor::testing {
namespace {

using host_standin::StreamEvent;
using host_standin::take_stream_events;
using Kind = StreamEvent::Kind;

static_assert(sizeof(vantor_ostream) == 400);
static_assert(std::is_polymorphic_v<vantor_ostream> && std::has_virtual_destructor_v<vantor_ostream>);
static_assert(std::is_nothrow_destructible_v<vantor_ostream>, "declared not to throw");

// "construct 1", "flush 1 <text>", "release 1": the events of one stream.
std::vector<std::string> events_of(const void* stream, const std::vector<StreamEvent>& events) {
    static const char* const kinds[] = {"construct", "flush", "release"};
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.stream == stream)
            out.push_back(std::string(kinds[static_cast<int>(e.kind)]) + " " + std::to_string(e.fd) +
                          (e.kind == Kind::flush ? " " + e.text : ""));
    return out;
}

// Runs `f` on a thread of its own that has ended (and destroyed its streams)
// when this returns.
template <typename F>
void on_new_thread(F f) {
    std::thread t(f);
    t.join();
}

TEST(LogStream, TheObjectHasTheHostLibrarysLayout) {
    vantor_ostream& s = vantor_ostream::cout();
    const auto* base = reinterpret_cast<const std::byte*>(&s);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(&s.os) - base, 8);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(&s.worker_ptr) - base, 384);
}

TEST(LogStream, EachThreadHasOneStreamOfEachKind) {
    take_stream_events();
    const void *out_a = nullptr, *out_b = nullptr;
    // Both threads hold their streams at once: a thread that has ended may leave
    // its storage to the next one.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    auto body = [&](const void** mine) {
        vantor_ostream& out = vantor_ostream::cout();
        EXPECT_EQ(&out, &vantor_ostream::cout());
        EXPECT_NE(static_cast<void*>(&out), static_cast<void*>(&vantor_ostream::cerr()));
        std::unique_lock<std::mutex> lock(m);
        *mine = &out;
        ++arrived;
        cv.notify_all();
        cv.wait(lock, [&] { return arrived == 2; });
    };
    std::thread a(body, &out_a), b(body, &out_b);
    a.join();
    b.join();
    EXPECT_NE(out_a, out_b);
    const auto events = take_stream_events();
    EXPECT_THAT(events_of(out_a, events), ::testing::ElementsAre("construct 1", "flush 1 ", "release 1"));
    EXPECT_THAT(events_of(out_b, events), ::testing::ElementsAre("construct 1", "flush 1 ", "release 1"));
    int standard_error = 0;
    for (const auto& e : events) standard_error += e.kind == Kind::construct && e.fd == 2;
    EXPECT_EQ(standard_error, 2);
}

TEST(LogStream, LinesGoToTheirDescriptorWithTextsAndBooleansThroughTheHostLibrary) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    on_new_thread([] {
        vantor_ostream::cout() << "count: " << 42 << std::endl;
        vantor_ostream::cerr() << "flag: " << true << std::endl;
        vantor_ostream::cout() << "negative: " << -1 << std::endl;
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "flag: true\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "count: 42\nnegative: -1\n");
}

TEST(LogStream, AThreadThatEndsFlushesWhatItWroteBeforeTheWorkerIsReleased) {
    take_stream_events();
    const void* stream = nullptr;
    ::testing::internal::CaptureStdout();
    on_new_thread([&] {
        vantor_ostream& out = vantor_ostream::cout();
        out << "no line end " << 7;
        stream = &out;
    });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "no line end 7");
    EXPECT_THAT(events_of(stream, take_stream_events()),
                ::testing::ElementsAre("construct 1", "flush 1 no line end 7", "release 1"));
}

TEST(LogStream, AThreadThatNeverWritesBuildsNoStream) {
    take_stream_events();
    on_new_thread([] {});
    EXPECT_TRUE(take_stream_events().empty());
}

TEST(LogStream, AFailedConstructionIsTriedAgainOnTheNextCall) {
    take_stream_events();
    on_new_thread([] {
        host_standin::fail_stream_constructions(1);
        EXPECT_THROW(vantor_ostream::cout(), std::runtime_error);
        vantor_ostream& out = vantor_ostream::cout();
        EXPECT_EQ(&out, &vantor_ostream::cout());
    });
    int constructed = 0;
    for (const auto& e : take_stream_events()) constructed += e.kind == Kind::construct;
    EXPECT_EQ(constructed, 1);
}

// misc's accessors, reached by symbol, return the very objects this program's
// inline accessors do: one definition serves both.
TEST(LogStream, MiscAndThisProgramShareTheStreams) {
    void* misc = dlopen("libvantor-device-misc.so.0", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(misc, nullptr) << dlerror();
    using Accessor = vantor_ostream& (*)();
    auto misc_cout = reinterpret_cast<Accessor>(dlsym(misc, "_ZN14vantor_ostream4coutEv"));
    auto misc_cerr = reinterpret_cast<Accessor>(dlsym(misc, "_ZN14vantor_ostream4cerrEv"));
    ASSERT_NE(misc_cout, nullptr);
    ASSERT_NE(misc_cerr, nullptr);
    on_new_thread([&] {
        EXPECT_EQ(&misc_cout(), &vantor_ostream::cout());
        EXPECT_EQ(&vantor_ostream::cerr(), &misc_cerr());
    });
    dlclose(misc);
}

}  // namespace
}  // namespace vantor::testing
