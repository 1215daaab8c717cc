// The error a failed file operation raises: it names the file (or the
// folder) and the system's reason, and the exception boundary shows it so.
#pragma once

#include <QString>

#include <stdexcept>

class FileError : public std::runtime_error {
public:
    enum class Kind { File, Folder };
    FileError(const QString& action, const QString& path, const QString& reason, Kind kind = Kind::File);
    // A file whose content cannot be what the program wrote; `what` says
    // what is wrong with it and what that means for the user.
    static FileError Damaged(const QString& path, const QString& what);
    const QString& message() const { return message_; }

private:
    explicit FileError(const QString& message);
    QString message_;
};
