#pragma once

#include <stdexcept>
#include <string>

// Errors of the stream layer: a failed read or write, data that end early, a
// damaged compressed stream. They end the operation that raised them; the
// command that started it catches and reports.
class TStorageError : public std::runtime_error
{
public:
    explicit TStorageError(const std::string& what) : std::runtime_error(what) {}
};

// Data that cannot be what they claim: a damaged or cut-short file.
class TDamagedData : public TStorageError
{
public:
    using TStorageError::TStorageError;
};

// The user stopped a long piece of work; nothing of it was kept.
class TCancelled : public TStorageError
{
public:
    TCancelled() : TStorageError("Cancelled") {}
};
