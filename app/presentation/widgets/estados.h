#pragma once

#include "presentation/widgets/iconos.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;

// A failed load: a centred message with a "Reintentar" button, always there.
class ErrorState : public QWidget {
    Q_OBJECT
public:
    ErrorState(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);

    QPushButton* retryButton() const { return reintentar_; }

private:
    QPushButton* reintentar_;
};

// Shows a failed load in `pila`, named `clave`, in place of `anterior` (taken out and deleted
// later; none: nothing to take out).
ErrorState* errorEnPila(QStackedLayout* pila, QWidget* anterior, const QString& mensaje,
                        std::function<void()> reintentar, const QString& clave);

// Nothing to show yet: icon, title and message, centred; the action button appears only
// when both its label and its callback are given.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(Icono icon, const QString& title, const QString& message,
               std::optional<QString> actionLabel = std::nullopt,
               std::function<void()> onAction = {}, QWidget* parent = nullptr);

    // Nothing when there is no button.
    QPushButton* actionButton() const { return accion_; }

private:
    QPushButton* accion_ = nullptr;
};

// A load under way: a thin indeterminate bar centred near the top third of its room, named
// `clave`.
QWidget* cargandoCentrado(const QString& clave, QWidget* parent = nullptr);
