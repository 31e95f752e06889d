// Messages on standard error.
#pragma once

#include <optional>
#include <string>

/// Writes "<operation> warning: <message>" on standard error. Warnings never
/// change the exit status.
[[gnu::format(printf, 2, 3)]] void warn(const char* operation, const char* format, ...);

/// Writes "Error: <message>" on standard error; the caller then returns its
/// failing status (errors found before any input is read, where nothing needs
/// saving and the driver decides the status).
[[gnu::format(printf, 1, 2)]] void reportError(const char* format, ...);

/// Writes the message as it is on standard error: summaries that are neither
/// warnings nor errors.
[[gnu::format(printf, 1, 2)]] void note(const char* format, ...);

/// Writes "Error: <message>" on standard error and ends the process with
/// status, after the hook set by onFailure (if any) has run. On a thread whose
/// messages go to a sink (divertMessages) it stores the failure there and
/// throws DivertedFailure instead.
[[noreturn, gnu::format(printf, 2, 3)]] void fail(int status, const char* format, ...);

/// Sets what fail() does before the process ends: the driver writes out the
/// pieces already made (a streaming run keeps what it wrote before a
/// failure); the fuzz targets throw instead of ending. nullptr: nothing.
void onFailure(void (*hook)(int status));

/// The messages of one thread gathered in memory instead of written. A worker
/// of the parallel stage points its thread at the batch of records it works
/// on, and the batches' messages are written in the order of the input.
struct MessageSink {
  struct Failure {
    int status;
    std::string message;  // as fail() was given it, without "Error: "
  };
  std::string text;                // warnings and notes, byte for byte as written
  std::optional<Failure> failure;  // what fail() was asked to end the process with
};

/// Thrown by fail() on a thread whose messages go to a sink, once the failure
/// is stored there: the thread that owns the run ends it in input order.
struct DivertedFailure {};

/// Writes messages a sink gathered, as they are, where the calling thread's
/// messages go.
void writeMessages(const std::string& text);

/// From now on the messages of the calling thread go to `sink` (nullptr: to
/// standard error again). The sink must outlive the diversion.
void divertMessages(MessageSink* sink);
/// Where the calling thread's messages go now (nullptr: standard error), so
/// that a diversion of its own can be undone to it.
MessageSink* messagesDiverted();
