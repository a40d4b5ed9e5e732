#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ApiClient;

// One button of the menu: its fixed answer is sent word for word.
struct MenuOption {
    QString id{};
    // The button text.
    QString label{};
    // The answer, or for an option with sub-options the question that goes with them.
    QString reply{};
    // Order among siblings.
    qint64 position = 0;
    bool isActive = true;
    // The option this one hangs under.
    std::optional<QString> parentId{};
    // Other ways customers ask for it.
    QStringList frases{};
    // Shop products shown behind the button (never written here).
    QStringList productos{};

    static MenuOption fromJson(const Json& json);
    bool operator==(const MenuOption&) const = default;
};

// One item of an option's material: a file, a link or a place.
struct Attachment {
    QString id{};
    // "file", "link" or "ubicacion".
    QString kind = QStringLiteral("file");
    QString title{};
    std::optional<QString> url{};
    std::optional<QString> mime{};
    // Bytes of a file.
    std::optional<qint64> size{};
    std::optional<double> latitud{};
    std::optional<double> longitud{};

    static Attachment fromJson(const Json& json);
    bool esEnlace() const { return kind == u"link"; }
    bool esUbicacion() const { return kind == u"ubicacion"; }
    bool esImagen() const { return mime.value_or(QString()).startsWith(u"image/"); }
    bool operator==(const Attachment&) const = default;
};

// The greeting and the buttons a customer sees on first writing. The defaults are the empty
// menu held before the first load.
struct BotMenu {
    QString welcomeMessage{};
    bool menuEnabled = true;
    std::vector<MenuOption> options{};
    qint64 maxOptions = 10;
    qint64 maxLabelLength = 30;

    // Reads {"data": {...}, "meta": {...}}; anything else is the empty menu.
    static BotMenu fromJson(const Json& respuesta);

    // The options without a parent, in order.
    std::vector<MenuOption> principales() const;
    // The sub-options of `id`; the main options for none.
    std::vector<MenuOption> hijasDe(const std::optional<QString>& id) const;
    // More than 3 active main options: WhatsApp shows a drop-down list instead of buttons.
    bool usaListaEnWhatsApp() const;
};

// The button menu under "/api/admin/menu". Every write but the file upload is sent at once or
// queued with patches over the stored menu and material lists; ids go into paths as one
// percent-encoded segment. Failures arrive as ApiException.
class MenuRemoteDataSource {
public:
    static constexpr const char* kMenu = "/api/admin/menu";

    explicit MenuRemoteDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<BotMenu> load();
    // Offline, an option the stored menu says has no material gives an empty list.
    QCoro::Task<std::vector<Attachment>> attachments(QString optionId);
    QCoro::Task<void> saveSettings(bool menuEnabled, QString welcomeMessage);
    // The created option (under its client id when queued); none when the answer holds none.
    QCoro::Task<std::optional<MenuOption>> createOption(QStringList frases, QString label,
                                                        std::optional<QString> parentId,
                                                        QString reply);
    QCoro::Task<void> updateOption(MenuOption option);
    QCoro::Task<void> reorder(QStringList ids);
    QCoro::Task<void> deleteOption(QString optionId);
    QCoro::Task<void> addLink(QString optionId, QString title, QString url);
    QCoro::Task<void> addUbicacion(QString optionId, QString title, double latitud,
                                   double longitud);
    // Never queued.
    QCoro::Task<Json> uploadFile(QByteArray bytes, QString mime, QString nombre, QString optionId);
    QCoro::Task<void> deleteAttachment(QString attachmentId, QString optionId);

    // Where an option's material list is read and stored.
    static QString material(const QString& optionId);

private:
    QCoro::Task<void> materialNuevo(QString optionId, QString tipo, Json cuerpo,
                                    QString descripcion);

    ApiClient& api_;
};
