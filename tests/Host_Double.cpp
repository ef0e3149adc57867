/*
 * Replaces the host's clocks, sleep, output and port with a simulation that tests script and
 * inspect. Both halves work on one static record: the Host_Double functions set it up and read it
 * back, the Host functions act on it. Simulated time moves only through advance, a sleep or a port
 * read that times out, so no test really waits. Everything set here lasts until it is changed or
 * reset is called, so tests that share a process need a reset between them.
 */
#include "tests/Host_Double.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

template <std::size_t capacity>
struct capture {
    std::array<char, capacity> bytes{};
    std::size_t length = 0;
    std::size_t writes = 0;

    void append(std::string_view piece) {
        // Length never exceeds the capacity, so the subtraction cannot wrap, whereas adding the
        // two sizes first could overflow.
        if (piece.size() > bytes.size() - length) {
            // A test that outgrows the capture must say so, not pass on lost output.
            constexpr std::string_view full = "host double: capture buffer full\n";
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, full.data(), full.size());
            std::abort();
        }
        std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        length += piece.size();
    }
    [[nodiscard]] std::string_view text() const { return {bytes.data(), length}; }
};

struct double_state {
    Host::nanoseconds now = Host_Double::start_of_time;
    std::array<Host_Double::scripted_reading, 16> wall_queue{};
    std::size_t wall_queued = 0;
    std::size_t wall_next = 0;
    std::size_t wall_reads = 0;
    int standard_output_error = 0;
    int sleep_error = 0;
    int monotonic_error = 0;
    capture<1U << 20U> standard_output;
    capture<1U << 14U> standard_error;
    std::array<Host_Double::sleep_record, 4096> sleeps{};
    std::size_t sleep_count = 0;
    std::int32_t port = -1;
    std::array<std::byte, 16> message{};
    std::size_t message_length = 0;
    Host_Double::port_read last_port_read{};
    std::size_t port_reads = 0;
};

double_state state; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

namespace Host_Double {

// Assigning a fresh record clears scripts, failures, captures and counters together; a field added
// to the record is covered as long as it has an initialiser.
void reset() { state = double_state{}; }
void advance(Host::nanoseconds duration) { state.now += duration; }
Host::nanoseconds now() { return state.now; }

void queue_wall_clock(scripted_reading reading) {
    // Slots are not reused after being read, so 16 readings can be queued between resets; at()
    // throws on the seventeenth.
    state.wall_queue.at(state.wall_queued) = reading;
    ++state.wall_queued;
}
std::size_t wall_clock_reads() { return state.wall_reads; }

// An injected error repeats on every call until 0 is set or reset is called.
void fail_standard_output(int error) { state.standard_output_error = error; }
void fail_sleep(int error) { state.sleep_error = error; }
void fail_monotonic(int error) { state.monotonic_error = error; }
std::string_view standard_output() { return state.standard_output.text(); }
std::size_t standard_output_writes() { return state.standard_output.writes; }
std::string_view standard_error() { return state.standard_error.text(); }

void stage_port_message(std::int32_t port, std::span<const std::byte> message) {
    state.port = port;
    // One message is held at a time: staging again replaces it, bytes past the sixteenth are
    // dropped, and an empty message leaves nothing to read.
    state.message_length = std::min(message.size(), state.message.size());
    std::copy_n(message.begin(), state.message_length, state.message.begin());
}

std::size_t port_reads() { return state.port_reads; }
port_read last_port_read() { return state.last_port_read; }

std::span<const sleep_record> sleeps() {
    // The count goes on past the 4096 stored records, so it is limited here to keep the span
    // inside the array.
    return {state.sleeps.data(), std::min(state.sleep_count, state.sleeps.size())};
}

} // namespace Host_Double

namespace Host {

void start_process() {}
// The texts the program prints on Linux.
const char* error_text(int error) {
    // Gives null for a number it does not know, and its text does not depend on the locale.
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "unknown error";
}

int monotonic_now(nanoseconds& now) {
    if (state.monotonic_error != 0) {
        return state.monotonic_error;
    }
    now = state.now;
    return 0;
}

int sleep_until(nanoseconds deadline) {
    if (state.sleep_error != 0) {
        return state.sleep_error;
    }
    const nanoseconds called_at = state.now;
    // A deadline already past must not turn time back: at 120 a sleep until 100 leaves 120, while
    // one until 150 gives 150.
    state.now = std::max(state.now, deadline);
    if (state.sleep_count < state.sleeps.size()) {
        state.sleeps.at(state.sleep_count) = {called_at, deadline, state.now};
    }
    ++state.sleep_count;
    return 0;
}

int wall_clock(timespec& reading) {
    ++state.wall_reads;
    // Queued readings come first, in order, and fill the record even when they carry an error.
    // Once they run out, the wall clock follows simulated time: 1,050,000,000 ns after the start
    // it reads the origin plus 1 s and 50,000,000 ns.
    if (state.wall_next < state.wall_queued) {
        const Host_Double::scripted_reading& scripted = state.wall_queue.at(state.wall_next);
        ++state.wall_next;
        reading.tv_sec = static_cast<std::time_t>(scripted.seconds);
        reading.tv_nsec = static_cast<decltype(reading.tv_nsec)>(scripted.nanoseconds);
        return scripted.error;
    }
    const std::int64_t elapsed = state.now - Host_Double::start_of_time;
    reading.tv_sec =
        static_cast<std::time_t>(Host_Double::wall_clock_origin + elapsed / nanoseconds_per_second);
    reading.tv_nsec = static_cast<decltype(reading.tv_nsec)>(elapsed % nanoseconds_per_second);
    return 0;
}

int write_standard_output(std::string_view text) {
    // A failed write is neither captured nor counted.
    if (state.standard_output_error != 0) {
        return state.standard_output_error;
    }
    ++state.standard_output.writes;
    state.standard_output.append(text);
    return 0;
}

void write_standard_error(std::string_view text) {
    ++state.standard_error.writes;
    state.standard_error.append(text);
    // The text also goes to the real stream, because a death test sees only what its child process
    // writes there.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

std::size_t read_port(std::int32_t port, std::span<std::byte> buffer, nanoseconds timeout) {
    state.last_port_read = {.port = port, .room = buffer.size(), .timeout = timeout};
    ++state.port_reads;
    // A message for another port stays staged, and this read times out. A delivered one is used
    // up, even if the buffer was too small for all of it.
    if (state.message_length > 0 && port == state.port) {
        const std::size_t copied = std::min(buffer.size(), state.message_length);
        std::copy_n(state.message.begin(), copied, buffer.begin());
        state.message_length = 0;
        return copied;
    }
    state.now += timeout; // nothing arrives: the read waits its timeout out
    return 0;
}

void exit(int status) {
    // Death tests see only standard error, so tell them what had reached standard output.
    std::array<char, 96> note{};
    constexpr std::string_view head = "host double: exit with ";
    char* out = std::copy(head.begin(), head.end(), note.begin());
    // The capture holds at most 1,048,576 bytes, seven digits, so the note needs no more than 23 +
    // 7 + 26 = 56 of its 96 bytes.
    out = std::to_chars(out, note.end(), state.standard_output.length).ptr;
    constexpr std::string_view tail = " bytes on standard output\n";
    out = std::copy(tail.begin(), tail.end(), out);
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, note.data(), static_cast<std::size_t>(out - note.data()));
    ::_exit(status);
}

} // namespace Host
