// Messages on standard error.
#pragma once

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
/// status, after the hook set by onFailure (if any) has run.
[[noreturn, gnu::format(printf, 2, 3)]] void fail(int status, const char* format, ...);

/// Sets what fail() does before the process ends: the driver writes out the
/// pieces already made (a streaming run keeps what it wrote before a
/// failure); the fuzz targets throw instead of ending. nullptr: nothing.
void onFailure(void (*hook)(int status));
