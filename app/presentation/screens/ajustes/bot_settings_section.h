#pragma once

#include "domain/entities/bot_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AuthProvider;
class BotSettingsProvider;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SwitchRow;

// The settings card "Comportamiento del bot": every behaviour field of the business's
// assistant, filled once from the first settings that load and saved only with "Guardar".
// It starts the holder's load when it finds it idle.
class BotSettingsSection : public QWidget {
    Q_OBJECT
public:
    BotSettingsSection(AuthProvider& auth, BotSettingsProvider& provider,
                       QWidget* parent = nullptr);

    bool editable() const { return editable_; }
    // The form holds loaded settings.
    bool filled() const { return filled_; }

Q_SIGNALS:
    // A save ended, well or not (after its message).
    void guardado();

private:
    // A text field of the form with its check, run on the trimmed text while it shows.
    struct Campo {
        QWidget* campo = nullptr;
        QLabel* error = nullptr;
        QLabel* ayuda = nullptr;
        std::function<std::optional<QString>(const QString&)> regla{};
        // The row that hides with its switch; none for the rows always shown.
        QWidget* fila = nullptr;
    };

    void construirFormulario(QWidget* formulario);
    QLineEdit* linea(const QString& clave, const QString& etiqueta, const QString& ayuda,
                     std::function<std::optional<QString>(const QString&)> regla, QWidget* padre,
                     QVBoxLayout* columna);
    QPlainTextEdit* caja(const QString& clave, const QString& etiqueta, const QString& ayuda,
                         int minLineas, int maxLineas, int maxCaracteres,
                         std::function<std::optional<QString>(const QString&)> regla,
                         QWidget* padre, QVBoxLayout* columna);
    SwitchRow* interruptor(const QString& clave, const QString& titulo, QString encendido,
                           QString apagado, QWidget* padre, QVBoxLayout* columna);
    void refrescar();
    void llenar(const BotSettings& settings);
    // Shows each shown field's error; true when none has one.
    bool validar();
    // Shows the field's error; true when it has none.
    bool validarCampo(const Campo& campo);
    QCoro::Task<void> guardar();

    BotSettingsProvider& provider_;
    bool editable_;
    bool filled_ = false;
    bool llenando_ = false;
    QWidget* girando_ = nullptr;
    QWidget* lugarDelError_ = nullptr;
    QWidget* errorState_ = nullptr;
    std::optional<QString> errorMostrado_;
    QWidget* formulario_ = nullptr;
    std::vector<Campo> campos_;
    QLineEdit* negocio_ = nullptr;
    QLineEdit* nombreDelBot_ = nullptr;
    QPlainTextEdit* persona_ = nullptr;
    QPlainTextEdit* respaldo_ = nullptr;
    QLineEdit* minutos_ = nullptr;
    QPlainTextEdit* despedida_ = nullptr;
    QLineEdit* minutosDeSeguimiento_ = nullptr;
    QLineEdit* minutosDeSoltar_ = nullptr;
    SwitchRow* ia_ = nullptr;
    SwitchRow* aprendizaje_ = nullptr;
    SwitchRow* despedirse_ = nullptr;
    SwitchRow* avisar_ = nullptr;
    SwitchRow* seguimiento_ = nullptr;
    SwitchRow* encuesta_ = nullptr;
    SwitchRow* soltar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giroDelBoton_ = nullptr;
};
