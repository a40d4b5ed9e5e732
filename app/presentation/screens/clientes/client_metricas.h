#pragma once

#include "domain/entities/cliente.h"

#include <QDateTime>
#include <QFrame>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// How long ago the last customer message came, in whole days at `ahora`: "hoy", "ayer",
// "hace 5 d", from 30 days "hace 1 m" (whole months of 30 days), "nunca" without one.
QString desdeElUltimoMensaje(const std::optional<QDateTime>& ultimo, const QDateTime& ahora);

// One figure of the panel: the value in the headline style above its label, the explanation
// as its tooltip; a warning paints the value and the border amber.
class Casilla : public QFrame {
    Q_OBJECT
public:
    Casilla(const QString& valor, const QString& etiqueta, const QString& explicacion, bool aviso,
            QWidget* parent = nullptr);

    QLabel* valor() const { return valor_; }
    bool aviso() const { return aviso_; }
    // The tiles are all of one width.
    QSize sizeHint() const override;

private:
    QLabel* valor_;
    bool aviso_;
};

// How a client business is doing ("Cómo le va") and what it has set up ("Qué tiene montado"),
// three tiles each, then the channels its customers write through. Read-only, from the
// business as the sheet opened it, at `ahora`.
class Metricas : public QWidget {
    Q_OBJECT
public:
    Metricas(const Client& cliente, const QDateTime& ahora, QWidget* parent = nullptr);
};
