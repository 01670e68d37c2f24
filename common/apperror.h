#pragma once

#include <QString>
#include <stdexcept>

// A failure with the text the user is shown. The core throws it; the window's
// handlers let it reach the one general error handler, which shows the text.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

// "Cannot open file %s"
inline AppError cannotOpenFile(const QString &name)
{
    return AppError(QStringLiteral("Cannot open file %1").arg(name));
}
