// frmRegistrosFallidos: the console's list of failing records (those still retried and those
// set aside), with their state and last error, and the buttons to put one or all back in the
// apply pass at once ("Reintentar", "Reintentar todos") or to remove one after a person
// decided ("Descartar", with a confirmation). The list is read again at each action and with
// "Actualizar"; estadoCambiado tells the owner that the counts may have changed.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class DAO_Conexion;
class RegistrosFallidos;
class QLabel;
class QPushButton;
class QTableWidget;

class frmRegistrosFallidos : public QWidget {
  Q_OBJECT

 public:
  // dao must outlive the window.
  explicit frmRegistrosFallidos(DAO_Conexion& dao, QWidget* parent = nullptr);

  void cargarLista();

  QTableWidget* msgFallidos = nullptr;
  QLabel* lblResumen = nullptr;
  QPushButton* cmdReintentar = nullptr;
  QPushButton* cmdReintentarTodos = nullptr;
  QPushButton* cmdDescartar = nullptr;
  QPushButton* cmdActualizar = nullptr;

  // Asked before discarding; tests answer it. Default: a question box.
  std::function<bool(int32_t id)> confirmarDescarte;

 signals:
  void estadoCambiado();

 private:
  int32_t idSeleccionado() const;
  void reintentar(int32_t id);
  void descartar();
  // Runs cambio on the failing records, then reloads the list and tells the owner.
  void cambiar(const QString& queNoSePudo, const std::function<void(RegistrosFallidos&)>& cambio);

  DAO_Conexion& dao_;
};
