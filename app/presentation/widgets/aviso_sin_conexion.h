#pragma once

#include "core/offline/almacen_local.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class SinConexion;

// One text typed into a change made offline: the field's label and the text, trimmed.
struct CampoEscrito {
    QString campo;
    QString texto;

    bool operator==(const CampoEscrito&) const = default;
};

// The notice's sentence: the copy too old to be shown, the server missing since the last
// contact (today's shown by its time alone, in the device's local time), or the changes made
// offline that wait or are being uploaded. None when there is nothing to say. `ahora` decides
// what "today" is.
std::optional<QString> textoDelAviso(const SinConexion& sinConexion, const QDateTime& ahora);

// The texts of a queued change's body worth showing again, in the body's order: the members
// with a known label whose value is a text that is not blank. Empty when there is no body or
// it is not a JSON object. A refused card offers them again ("Ver lo que escribiste") in a
// dialog whose "Copiar" puts "campo: texto" per item, a blank line apart, on the clipboard.
std::vector<CampoEscrito> loQueEscribio(const OperacionGuardada& fila);

// What the notice of changes that damaged copies lost says first: how many, when every one of
// the notices knows it. Empty without notices.
QString textoDeCambiosPerdidos(const std::vector<CambiosPerdidos>& avisos);

// The sheet listing the changes the server refused, and the notices of changes a damaged
// copy lost, bound to the store: a card leaves when it is dismissed with "Entendido", and the
// list follows the store while it is open. Completes when the sheet is closed.
QCoro::Task<void> verRechazadas(QWidget* desde, SinConexion& sinConexion);

// The strip above a page of the signed-in frame: the offline notice bar and the bar of the
// refused changes, each only when it has something to say, and the page below them taking
// the rest of the height. Rebuilt whenever the store notifies; without a store only the page.
class AvisoSinConexion : public QWidget {
    Q_OBJECT
public:
    AvisoSinConexion(SinConexion* sinConexion, QWidget* contenido, QWidget* parent = nullptr);

    QWidget* contenido() const { return contenido_; }

private:
    void reconstruir();

    QPointer<SinConexion> sinConexion_;
    QWidget* contenido_;
    QFrame* aviso_ = nullptr;
    QLabel* iconoDelAviso_ = nullptr;
    QLabel* textoDelAviso_ = nullptr;
    QFrame* rechazadas_ = nullptr;
    QLabel* textoDeRechazadas_ = nullptr;
};
