#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class ConversationProvider;
class FileSelector;
class QWidget;

// The most a file sent through the chat may weigh: 25 MiB.
inline constexpr qint64 kMaximoParaMandar = 26'214'400;

// The MIME type of a name by its extension (after the last dot, any case), from the fixed table
// of what the chat takes; none for a name without a dot or an extension outside it.
std::optional<QString> mimePorNombre(const QString& nombre);

// Why a file cannot go (the type first, then the size); none when it may go to the dialog.
std::optional<QString> motivoParaNoMandar(const QString& nombre, qint64 tamano);

// The extensions of the table, in its order; the audio ones alone.
QStringList extensionesParaMandar();
QStringList extensionesDeAudio();
// What the gallery dialog offers: photos and videos, the table decides what may go.
QStringList extensionesDeGaleria();

// Whether a camera source is offered: the desktop's picker has none.
bool hayCamara();
// The keys of the attach sheet's choices, in order.
QStringList opcionesDeAdjuntos(bool conCamara);

// What the attach flow needs from the open conversation's screen.
struct ParaAdjuntar {
    ConversationProvider& conversaciones;
    FileSelector& selector;
};

// The attach sheet (keys "adjuntos" and "adjuntos-" + each choice's key) and what the choice
// leads to; ends when the sheet closes without a choice or the screen goes.
QCoro::Task<void> abrirAdjuntos(QWidget* contexto, ParaAdjuntar& para);
// One file from the open dialog, limited to `extensiones`, then confirmarYEnviar.
QCoro::Task<void> desdeArchivos(QWidget* contexto, ParaAdjuntar& para, QStringList extensiones);
// One photo or video, then confirmarYEnviar.
QCoro::Task<void> desdeGaleria(QWidget* contexto, ParaAdjuntar& para);

// Checks the file, asks for the optional text (keys "adjunto-dialogo", "adjunto-titulo",
// "adjunto-vista", "adjunto-ficha", "adjunto-texto", "adjunto-contador", "adjunto-cancelar",
// "adjunto-mandar") and sends it to the open conversation; every result is a message bar.
QCoro::Task<void> confirmarYEnviar(QWidget* contexto, ConversationProvider& conversaciones,
                                   QByteArray bytes, QString nombre);
