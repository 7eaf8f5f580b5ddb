#pragma once

#include <QLibrary>
#include <QString>

#include <stdexcept>
#include <string>

// A shared library loaded when the program first needs it rather than with the program, and the
// functions looked up in it. It is never unloaded: the functions stay valid for the life of the
// process.
class RuntimeLibrary {
public:
    // Loads `name`: a file name, or a base name with the major `version` of its file. Throws
    // std::runtime_error when it cannot be loaded.
    explicit RuntimeLibrary(const QString& name, int version = -1) : library_(name, version) {
        if (!library_.load())
            throw std::runtime_error("Cannot load " + name.toStdString() + ": " +
                                     library_.errorString().toStdString());
    }

    // Sets `function` to the library's function `symbol`. Throws std::runtime_error when the
    // library lacks it.
    template <typename Function> void resolve(Function& function, const char* symbol) {
        function = reinterpret_cast<Function>(library_.resolve(symbol));
        if (!function)
            throw std::runtime_error(library_.fileName().toStdString() + " lacks " + symbol);
    }

private:
    QLibrary library_;
};
