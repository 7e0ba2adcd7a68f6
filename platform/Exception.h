#pragma once
/// \file
/// The one base of every error that Pressglint raises. The window and the command line show
/// an error as ClassName() + ": " + Message().

#include <exception>
#include <string>

namespace pressglint {

/// Base of all Pressglint errors. ClassName() is the error's documented class name
/// (for example "EFileCreateError"); Message() is its English message.
class Exception : public std::exception {
public:
    Exception(std::string className, std::string message)
        : FClassName(std::move(className)), FMessage(std::move(message)) {}

    const std::string& ClassName() const noexcept { return FClassName; }
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FClassName;
    std::string FMessage;
};

/// Declares an error class `Name` derived from `Base` whose ClassName() is "Name".
#define PRESSGLINT_DECLARE_ERROR(Name, Base)                                                       \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        explicit Name(std::string message) : Base(#Name, std::move(message)) {}                    \
                                                                                                   \
    protected:                                                                                     \
        Name(std::string className, std::string message)                                           \
            : Base(std::move(className), std::move(message)) {}                                    \
    }

/// A text that should be a number is not one (a page filter entry, for example).
PRESSGLINT_DECLARE_ERROR(EConvertError, Exception);
/// A size or offset does not fit the type it must be stored in.
PRESSGLINT_DECLARE_ERROR(ERangeError, Exception);
/// An input or output operation of a stream or file failed.
PRESSGLINT_DECLARE_ERROR(EStreamError, Exception);
/// Memory for a requested size cannot be had, or the size is beyond the configured limit.
PRESSGLINT_DECLARE_ERROR(EOutOfResources, Exception);

} // namespace pressglint
