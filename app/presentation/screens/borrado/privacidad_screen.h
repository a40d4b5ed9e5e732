#pragma once

#include "domain/entities/privacidad.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class PrivacidadProvider;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The text of a done erasure's second line: fingerprint, count, who and why.
QString resumenDeBorrado(const BorradoHecho& borrado);

// What a search found, with the erasure: the reason, the searched text typed again to
// confirm, and the button that erases for good.
class LoEncontrado : public QWidget {
    Q_OBJECT
public:
    LoEncontrado(PrivacidadProvider& privacidad, LoQueHay hay, QString query,
                 QWidget* parent = nullptr);

    // The confirmation, trimmed, is the searched text exactly and nothing is being erased.
    bool puedeBorrar() const;

private:
    void pintar();
    QCoro::Task<void> borrar();

    PrivacidadProvider& privacidad_;
    QString query_;
    QLineEdit* motivo_ = nullptr;
    QLineEdit* confirmacion_ = nullptr;
    QPushButton* borrar_ = nullptr;
};

// The search and erasure of a person's data, and the list of erasures done.
class PrivacidadScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrivacidadScreen(PrivacidadProvider& privacidad, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pintar();
    void pintarLista();
    QCoro::Task<void> buscarAhora();

    PrivacidadProvider& privacidad_;
    QVBoxLayout* columna_ = nullptr;
    QLineEdit* campo_ = nullptr;
    QPushButton* ver_ = nullptr;
    QVBoxLayout* lugarDelResultado_ = nullptr;
    QPointer<LoEncontrado> resultado_;
    QVBoxLayout* lugarDeLaLista_ = nullptr;
    QWidget* lista_ = nullptr;
    bool cargada_ = false;
};
