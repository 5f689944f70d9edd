// frmGestosPedidos: the pending delivery orders window. It lists the delivery tables that
// have lines waiting for confirmation ("Espera"), shows the customer and the lines of the
// selected one, and confirms it (the lines become "Pendiente" and a print request for the
// account is written, both or neither) or rejects it (the lines become "Rechazado"). Every
// confirmation or rejection reloads the list, so orders that arrived meanwhile appear.
// A failing statement or an odd row is reported in a message box; the window stays usable.
//
// Child widgets carry their names as object names (msgPedidos, msgPedido, lblNombre,
// lblDireccion, lblTelefono, cmdConfirar, cmdRes, ...).
#pragma once

#include <QString>
#include <QWidget>

class DAO_Conexion;
class Avisos;
class Reloj;
struct ValoresPrograma;
class QTableWidget;
class QLabel;
class QPushButton;

class frmGestosPedidos : public QWidget {
  Q_OBJECT

 public:
  frmGestosPedidos(DAO_Conexion& dao, const ValoresPrograma& valores, Reloj& reloj, Avisos& avisos,
                   QWidget* parent = nullptr);

  // Reloads the orders grid from the database.
  void cargarPedidosPendientes();
  // Empties the lines grid and the customer labels and clears the selected table.
  void limpiarPedido();
  // The table whose order is shown; empty when none is selected.
  const QString& mesaSeleccionada() const { return mesaSeleccionada_; }

  // Amounts as the window shows them, in the default locale's number format: "1,234.50" in
  // English, "1.234,50" in Colombian Spanish.
  static QString formatoNumero(double valor);

 private:
  void seleccionarPedido();
  void confirmar();
  void rechazar();
  void informarError(const QString& accion, const QString& detalle);

  DAO_Conexion& dao_;
  const ValoresPrograma& valores_;
  Reloj& reloj_;
  Avisos& avisos_;
  QString mesaSeleccionada_;

  QTableWidget* msgPedidos_ = nullptr;
  QTableWidget* msgPedido_ = nullptr;
  QLabel* lblNombre_ = nullptr;
  QLabel* lblDireccion_ = nullptr;
  QLabel* lblTelefono_ = nullptr;
  QPushButton* cmdConfirar_ = nullptr;
  QPushButton* cmdRes_ = nullptr;
};
