// The one error of the graph file layer: a message for the user, nothing more.
#pragma once

#include <QString>

#include <stdexcept>

class EGraphFileError : public std::runtime_error {
public:
    explicit EGraphFileError(const QString& message)
        : std::runtime_error(message.toStdString()), FText(message) {}
    explicit EGraphFileError(const char* message) : EGraphFileError(QString::fromUtf8(message)) {}
    const QString& Message() const { return FText; }

private:
    QString FText;
};
