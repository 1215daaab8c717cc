// The error a failed file operation raises: it names the file (or the
// folder) and the system's reason, and the exception boundary shows it so.
#pragma once

#include <QString>

#include <stdexcept>

class FileError : public std::runtime_error {
public:
    enum class Kind { File, Folder };
    FileError(const QString& action, const QString& path, const QString& reason, Kind kind = Kind::File);
    const QString& message() const { return message_; }

private:
    QString message_;
};
