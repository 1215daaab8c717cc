// The text of a failed file operation.
#include "framework/FileError.h"

// Builds one sentence for what(): action "read", path "a.txt" and reason "No such file" give:
// Could not read the file "a.txt": No such file. message_ holds the same text as a QString.
FileError::FileError(const QString& action, const QString& path, const QString& reason, Kind kind)
    : std::runtime_error((kind == Kind::Folder ? QStringLiteral("Could not %1 the folder \"%2\": %3.")
                                               : QStringLiteral("Could not %1 the file \"%2\": %3."))
                             .arg(action, path, reason)
                             .toStdString()),
      message_(QString::fromStdString(what())) {}

FileError::FileError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

// Goes through the private constructor, so the text is exactly the "is damaged:" sentence followed
// by `what`, with no period added.
FileError FileError::Damaged(const QString& path, const QString& what) {
    return FileError(QStringLiteral("The file \"%1\" is damaged: %2").arg(path, what));
}
