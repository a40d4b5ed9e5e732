#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// Kinds of failure of a server call. The order is part of the contract.
enum class ApiErrorType { network, timeout, unauthorized, server, unknown, cancelled };

// "ApiErrorType.network", "ApiErrorType.timeout", ...
QString toString(ApiErrorType type);

// Field errors of a form, field name -> message, in the order the server sent them: screens
// show the first one.
class FieldErrors {
public:
    using Entry = std::pair<QString, QString>;

    FieldErrors() = default;
    FieldErrors(std::initializer_list<Entry> entries);

    // A field already present keeps its place and takes the new message.
    void insert(const QString& field, const QString& message);

    std::optional<QString> value(QStringView field) const;
    bool contains(QStringView field) const { return value(field).has_value(); }
    std::optional<Entry> first() const;

    bool empty() const { return entries_.empty(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    bool operator==(const FieldErrors&) const = default;

private:
    std::vector<Entry> entries_;
};

// What the HTTP layer saw when a request did not end in an accepted answer. It names no
// network library, so the client maps its own errors onto it.
struct TransportFailure {
    enum class Kind {
        // The server's TLS certificate was refused.
        badCertificate,
        // An answer arrived, but its status is outside the accepted range; `status` and `body`
        // hold it.
        badResponse,
        // The request was aborted by the program (a newer request, a closed screen, sign-out).
        cancelled,
        // No connection could be made or it broke: host not found, refused, reset, no route.
        connectionError,
        // Connecting, sending, receiving or decoding the answer took too long.
        timeout,
        // Any other failure of the transport.
        other,
    };

    explicit TransportFailure(Kind kind, std::optional<int> status = std::nullopt,
                              QByteArray body = {})
        : kind(kind), status(status), body(std::move(body)) {}

    Kind kind;
    // Only for badResponse.
    std::optional<int> status;
    QByteArray body;
};

// The one exception every failed server call ends in. Its message is already the Spanish
// sentence shown to the user.
class ApiException : public std::exception {
public:
    ApiException(QString message, std::optional<int> statusCode, ApiErrorType type,
                 FieldErrors errors = {}, bool necesitaSegundoFactor = false);

    const QString& message() const { return message_; }
    // Status of the error answer; none when there was no answer.
    std::optional<int> statusCode() const { return statusCode_; }
    ApiErrorType type() const { return type_; }
    const FieldErrors& errors() const { return errors_; }
    // The server asks for the second-factor code to finish a sign-in.
    bool necesitaSegundoFactor() const { return necesitaSegundoFactor_; }

    // The message of the first field error, if any.
    std::optional<QString> firstError() const;

    // "ApiException(422): Revisa los campos del formulario." / "ApiException(null): ..."
    QString toString() const;

    // The message in UTF-8.
    const char* what() const noexcept override { return utf8_.constData(); }

    static ApiException fromTransport(const TransportFailure& failure);

    // An error answer (status none when there was no answer). The body is read as strict UTF-8
    // JSON; anything that is not a JSON object falls back to the message of the status.
    static ApiException fromResponse(std::optional<int> status, const QByteArray& body);

    // Failures the client raises itself.
    // A write that is not queued could not reach the server.
    static ApiException sinConexionNoGuardado();
    // A read failed offline and the stored copy is too old to be shown.
    static ApiException sinConexionCopiaVencida();
    // A read failed offline and nothing is stored for it on this device.
    static ApiException sinConexionSinCopia();
    // A write whose session ended (a sign-out, another user) before its turn came: cancelled.
    static ApiException sesionTerminada();
    // Any failure that is not a transport failure: "Error inesperado: " + `what`.
    static ApiException unexpected(const QString& what);

private:
    QString message_;
    std::optional<int> statusCode_;
    ApiErrorType type_;
    FieldErrors errors_;
    bool necesitaSegundoFactor_;
    QByteArray utf8_;
};
