#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ChannelProvider;
class QWidget;

// The sheets in which a channel's credentials are typed by hand. Each hands the texts as typed
// to the holder, which sends them; nothing typed is kept once the sheet closes. True when the
// channel was connected, false for the cross or "Cancelar", none when dismissed otherwise. Over
// `contexto`: a bottom sheet on a phone-wide window, else a dialog at most 560 x 760.
QCoro::Task<std::optional<bool>> showWhatsAppFormSheet(QWidget* contexto, ChannelProvider& canales);
QCoro::Task<std::optional<bool>> showFacebookFormSheet(QWidget* contexto, ChannelProvider& canales);
// `soloId`: only the Instagram account id, over the Facebook page already connected.
QCoro::Task<std::optional<bool>> showInstagramFormSheet(QWidget* contexto, ChannelProvider& canales,
                                                        bool soloId = false);
QCoro::Task<std::optional<bool>> showTelegramFormSheet(QWidget* contexto, ChannelProvider& canales);

// The checks the sheets run on submit, on the trimmed text: the message, or none when it
// passes.
namespace comprobar {
std::optional<QString> idDelNumero(const QString& texto);
std::optional<QString> tokenDeWhatsApp(const QString& texto);
std::optional<QString> secretoDeWhatsApp(const QString& texto);
// Optional: an empty one passes.
std::optional<QString> idDeLaCuentaDeWhatsApp(const QString& texto);
std::optional<QString> tokenDeLaPagina(const QString& texto);
// Page ids and the Instagram account id; `opcional`: an empty one passes.
std::optional<QString> idDeMeta(const QString& texto, bool opcional = false);
std::optional<QString> secretoDeLaApp(const QString& texto);
std::optional<QString> tokenDeTelegram(const QString& texto);
}  // namespace comprobar
