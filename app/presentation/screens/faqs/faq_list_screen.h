#pragma once

#include "domain/entities/faq.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppRouter;
class ChoiceChips;
class FaqProvider;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The knowledge base's entries: search, channel filter, a card per entry with its actions,
// the import sheet and the export to the clipboard. It shows FaqProvider's state and opens the
// form as a page over itself through the router.
class FaqListScreen : public QWidget {
    Q_OBJECT
public:
    FaqListScreen(FaqProvider& provider, AppRouter& router, QWidget* parent = nullptr);

    // The form for a new entry (none) or for `faq`; a save reloads the list quietly.
    QCoro::Task<void> openForm(std::optional<Faq> faq);
    QCoro::Task<void> confirmDelete(Faq faq);
    QCoro::Task<void> openImport();
    QCoro::Task<void> exportToClipboard();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void construir();
    void refrescar();
    QWidget* construirCabecera();
    QWidget* construirBarra();
    QWidget* construirCuerpo();
    QWidget* tarjeta(const Faq& faq);

    FaqProvider& provider_;
    QPointer<AppRouter> router_;
    bool movil_ = false;
    bool cargaPedida_ = false;
    QVBoxLayout* columna_ = nullptr;
    QWidget* contenedor_ = nullptr;
    QWidget* contenido_ = nullptr;
    QLabel* subtitulo_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QAction* limpiar_ = nullptr;
    ChoiceChips* canales_ = nullptr;
    QVBoxLayout* lugarDelCuerpo_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    QPushButton* flotante_ = nullptr;
};
