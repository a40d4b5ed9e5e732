#pragma once

#include "domain/entities/faq.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppRouter;
class ChoiceChips;
class FaqProvider;
class FaqRemoteDataSource;
class FilaQueSeParte;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SwitchRow;

// Creates or edits one entry of the knowledge base, with a live preview of the question and the
// answer as chat bubbles of the chosen channel. A page of the router's stack: it closes with
// true after a save, and back asks before it drops typed text. Reached by an id alone, it reads
// the entry first and offers "Guardar" only once it has it.
class FaqFormScreen : public QWidget {
    Q_OBJECT
public:
    FaqFormScreen(FaqProvider& provider, FaqRemoteDataSource& fuente, AppRouter& router,
                  std::optional<Faq> faq, std::optional<QString> faqId,
                  QWidget* parent = nullptr);

    bool isEditing() const;
    // The keyword typed, or `texto`: trimmed, lower case, once.
    void addKeyword(std::optional<QString> texto = std::nullopt);
    void toggleChannel(const QString& canal);
    // Whether the page may be left: at once when question and answer are blank, else asked.
    QCoro::Task<bool> confirmDiscard();
    QCoro::Task<void> save();
    // The entry as save() would send it now.
    Faq aGuardar() const;
    // The channel the preview shows.
    QString canalDeVista() const;
    const QStringList& keywords() const { return keywords_; }
    const QStringList& channels() const { return channels_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void construir();
    QWidget* formulario();
    QWidget* vistaPrevia();
    void llenar(const Faq& faq);
    QCoro::Task<void> leer();
    void validar(bool todos);
    void refrescarPalabras();
    void refrescarVista();
    void refrescarBoton();
    QCoro::Task<void> volver();

    FaqProvider& provider_;
    FaqRemoteDataSource& fuente_;
    QPointer<AppRouter> router_;
    // What the fields started from (the handed-over or read entry, or the empty one).
    Faq base_;
    std::optional<QString> faqId_;
    bool leida_ = true;
    bool escritorio_ = false;
    bool tocadaPregunta_ = false;
    bool tocadaRespuesta_ = false;
    // The fields are being filled from an entry, not typed into.
    bool llenando_ = false;

    QStringList keywords_;
    QStringList channels_;
    QPushButton* guardar_ = nullptr;
    QStackedWidget* estados_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QLineEdit* pregunta_ = nullptr;
    QLabel* errorPregunta_ = nullptr;
    QLabel* cuentaPregunta_ = nullptr;
    QPlainTextEdit* respuesta_ = nullptr;
    QLabel* errorRespuesta_ = nullptr;
    QLabel* cuentaRespuesta_ = nullptr;
    QLineEdit* palabra_ = nullptr;
    FilaQueSeParte* palabras_ = nullptr;
    QLabel* sinPalabras_ = nullptr;
    ChoiceChips* canales_ = nullptr;
    QLineEdit* categoria_ = nullptr;
    QComboBox* prioridad_ = nullptr;
    SwitchRow* activa_ = nullptr;
    QWidget* tarjetaDeVista_ = nullptr;
    QWidget* franja_ = nullptr;
    QVBoxLayout* cabezaDeVista_ = nullptr;
    QWidget* burbujaCliente_ = nullptr;
    QWidget* burbujaBot_ = nullptr;
    QLabel* disparadores_ = nullptr;
};
