#pragma once
// The kernel's error: every failure the kernel raises is an EZRVError carrying its message. It lies
// in the lowest layer so that the platform's own errors (the settings store's) are kernel errors too.

#include <QString>

#include <stdexcept>

class EZRVError : public std::runtime_error {
public:
    explicit EZRVError(const QString& aMessage);
    const QString& Message() const { return fMessage; }

private:
    QString fMessage;
};
