#pragma once
// A text message typed by a person at one end of a workstation's link for the person at the other:
// the workstation's client connection sends it to the employee at the server, the server's side of
// the link to the customer at the workstation. The message dialog sends through this interface and
// so knows neither end.

#include <QString>

#include <optional>

class IZRVMessageSender {
public:
    virtual ~IZRVMessageSender() = default;
    // Sends aText as one message; false when the link is down and nothing was sent.
    virtual bool SendTextMessage(const QString& aText) = 0;
    // The customer who reads the message, by name (empty when the workstation has no session);
    // none when the message goes to the server's employee.
    virtual std::optional<QString> MessageCustomer() const = 0;
};
