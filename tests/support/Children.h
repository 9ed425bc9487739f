#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>

namespace quillmere::test {

// Thrown when a looked-up child is missing, so the test stops there instead of crashing on it.
struct MissingChild : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The descendant of `root` of that object name and type. A missing one fails the running test
// where it was asked for and ends it.
template <typename T>
T* child(const QObject* root, const QString& name,
         std::source_location where = std::source_location::current())
{
    if (root)
        if (auto* found = root->findChild<T*>(name))
            return found;
    const std::string message = "no child \"" + name.toStdString() + "\" of the asked type under " +
                                (root ? '"' + root->objectName().toStdString() + '"' : "null");
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << message;
    throw MissingChild(message);
}

} // namespace quillmere::test
