#pragma once

#include "domain/entities/cliente.h"
#include "domain/entities/precios.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ClientProvider;
class PreciosProvider;
class QLabel;
class QProgressBar;
class QVBoxLayout;
class SwitchRow;

// A channel's monthly price as the list writes it: "9.90 $ al mes", from the whole cents.
QString precioMensualDeCanal(qint64 cents);

// One channel of the price list: its name, its monthly price or "Incluido en el plan base",
// and its switch; a small circle at its side while its own change runs.
class FilaCanal : public QWidget {
    Q_OBJECT
public:
    FilaCanal(const Precio& precio, std::function<void(bool)> alCambiar, QWidget* parent = nullptr);

    const Precio& precio() const { return precio_; }
    void mostrar(bool encendido, bool deshabilitado, bool enCurso);
    SwitchRow* fila() const { return fila_; }
    QProgressBar* giro() const { return giro_; }

private:
    Precio precio_;
    SwitchRow* fila_;
    QProgressBar* giro_;
    bool mostrando_ = false;
};

// "Sus canales": the channels of the price list that the operator unlocks for the business, one
// change at a time. A refusal puts back the set the server last accepted in this sheet. The
// price list is asked for once, quietly, when it is empty at the first showing.
class Canales : public QWidget {
    Q_OBJECT
public:
    Canales(ClientProvider& clientes, PreciosProvider& precios, const Client& cliente,
            QWidget* parent = nullptr);

    const QSet<QString>& desbloqueados() const { return desbloqueados_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void reconstruir();
    void actualizar();
    QCoro::Task<void> cambiar(QString canal, bool encendido);

    ClientProvider& clientes_;
    PreciosProvider& precios_;
    Client cliente_;
    QSet<QString> desbloqueados_;
    QSet<QString> aceptados_;
    std::optional<QString> enCurso_;
    bool pedida_ = false;
    QVBoxLayout* lineas_;
    QList<FilaCanal*> filas_;
};
