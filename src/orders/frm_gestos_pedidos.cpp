/*
 * Lists the pending delivery orders, shows the chosen one's customer data and lines with a total,
 * and confirms or rejects it. Selecting a row of msgPedidos_ runs seleccionarPedido, which loads
 * the lines with getProductosEspera and sets mesaSeleccionada_ only when at least one row came
 * back. That field is the state that confirmar and rechazar act on; an empty value makes both skip
 * the database call. Both clear the detail and reload the list afterwards. Every database error is
 * shown through avisos_ and is not raised, so the window stays usable after a failure.
 */
#include "orders/frm_gestos_pedidos.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <exception>

#include "core/conversiones.h"
#include "core/errores.h"
#include "core/puertos.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "orders/pedidos_espera.h"

namespace {

// Title of the window and of every message box it shows.
const QString kTitulo = QStringLiteral("Gestos de Pedidos");
// Column widths of the original design, converted from twips (15 twips per pixel).
constexpr int kAnchoDomicilio = 133;  // 2000 twips
constexpr int kAnchoProducto = 333;   // 5000 twips

// Adds a row given as one text whose cells are separated by tabs; the cells of the columns
// in derecha (amounts) are aligned to the right.
void agregarFila(QTableWidget* grid, const QString& fila, std::initializer_list<int> derecha = {}) {
  // The row is inserted before the text is split, so an empty text still gives one blank row;
  // cells beyond the column count are dropped, and missing cells stay empty.
  const int r = grid->rowCount();
  grid->insertRow(r);
  const QStringList celdas = fila.split(QLatin1Char('\t'));
  for (int c = 0; c < celdas.size() && c < grid->columnCount(); ++c) {
    auto* item = new QTableWidgetItem(celdas[c]);
    // No ItemIsEditable flag, so cells stay read-only even if the edit triggers change.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (std::find(derecha.begin(), derecha.end(), c) != derecha.end())
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(r, c, item);
  }
}

QLabel* etiqueta(const QString& nombre, const QString& texto, QWidget* padre) {
  auto* l = new QLabel(texto, padre);
  l->setObjectName(nombre);
  return l;
}

// A null or empty value counts as not a number, whatever IsNumeric makes of it.
bool esNumero(const Variant& v) { return !v.esNulo() && !v.esVacio() && vb::IsNumeric(v); }

}  // namespace

frmGestosPedidos::frmGestosPedidos(DAO_Conexion& dao, const ValoresPrograma& valores, Reloj& reloj, Avisos& avisos,
                                   QWidget* parent)
    : QWidget(parent), dao_(dao), valores_(valores), reloj_(reloj), avisos_(avisos) {
  setObjectName(QStringLiteral("frmGestosPedidos"));
  setWindowTitle(kTitulo);
  setFont(QFont(QStringLiteral("Arial")));
  // No close command of its own: the window is opened from the tray and stays at hand.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint);

  auto* label4 = etiqueta(QStringLiteral("Label4"), QStringLiteral("Lista Pedidos"), this);
  // Column 0, hidden on each load, keeps the table number that seleccionarPedido reads; column 1
  // shows the label.
  msgPedidos_ = new QTableWidget(0, 2, this);
  msgPedidos_->setObjectName(QStringLiteral("msgPedidos"));
  msgPedidos_->horizontalHeader()->hide();
  msgPedidos_->verticalHeader()->hide();
  // One whole row at a time, so currentRow names exactly one order.
  msgPedidos_->setSelectionBehavior(QAbstractItemView::SelectRows);
  msgPedidos_->setSelectionMode(QAbstractItemView::SingleSelection);
  msgPedidos_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  msgPedidos_->setFixedWidth(kAnchoDomicilio + 24);

  auto* frame1 = new QGroupBox(QStringLiteral("Datos Cliente"), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  lblNombre_ = etiqueta(QStringLiteral("lblNombre"), QString(), frame1);
  lblDireccion_ = etiqueta(QStringLiteral("lblDireccion"), QString(), frame1);
  lblTelefono_ = etiqueta(QStringLiteral("lblTelefono"), QString(), frame1);
  auto* datos = new QGridLayout(frame1);
  datos->addWidget(etiqueta(QStringLiteral("Label1"), QStringLiteral("Nombre"), frame1), 0, 0);
  datos->addWidget(lblNombre_, 0, 1);
  datos->addWidget(etiqueta(QStringLiteral("Label2"), QStringLiteral("Direccion"), frame1), 1, 0);
  datos->addWidget(lblDireccion_, 1, 1);
  datos->addWidget(etiqueta(QStringLiteral("Label3"), QStringLiteral("Telefono"), frame1), 2, 0);
  datos->addWidget(lblTelefono_, 2, 1);
  datos->setColumnStretch(1, 1);

  msgPedido_ = new QTableWidget(0, 3, this);
  msgPedido_->setObjectName(QStringLiteral("msgPedido"));
  msgPedido_->setHorizontalHeaderLabels({QStringLiteral("Cantidad"), QStringLiteral("Producto"), QStringLiteral("Valor")});
  msgPedido_->verticalHeader()->hide();
  msgPedido_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  msgPedido_->setSelectionMode(QAbstractItemView::NoSelection);

  cmdConfirar_ = new QPushButton(QStringLiteral("Confirmar"), this);
  cmdConfirar_->setObjectName(QStringLiteral("cmdConfirar"));
  cmdRes_ = new QPushButton(QStringLiteral("Cancelar"), this);
  cmdRes_->setObjectName(QStringLiteral("cmdRes"));

  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(label4);
  izquierda->addWidget(msgPedidos_);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(cmdConfirar_);
  botones->addWidget(cmdRes_);
  auto* derecha = new QVBoxLayout;
  derecha->addWidget(frame1);
  derecha->addWidget(msgPedido_, 1);
  derecha->addLayout(botones);
  auto* principal = new QHBoxLayout(this);
  principal->addLayout(izquierda);
  principal->addLayout(derecha, 1);
  resize(720, 420);

  // Rebuilding the list blocks this signal (see cargarPedidosPendientes), so a selection change
  // only reaches seleccionarPedido when the user makes it.
  connect(msgPedidos_, &QTableWidget::itemSelectionChanged, this, [this] { seleccionarPedido(); });
  connect(cmdConfirar_, &QPushButton::clicked, this, [this] { confirmar(); });
  connect(cmdRes_, &QPushButton::clicked, this, [this] { rechazar(); });

  // Clearing first leaves mesaSeleccionada_ empty and the customer labels blank until an order is
  // chosen.
  limpiarPedido();
  cargarPedidosPendientes();
}

QString frmGestosPedidos::formatoNumero(double valor) {
  // The cashier reads amounts as the machine's locale writes them (1.234,50 in Colombia).
  return QLocale().toString(valor, 'f', 2);
}

// Shows the failure instead of raising it; the caller carries on with the next step.
void frmGestosPedidos::informarError(const QString& accion, const QString& detalle) {
  avisos_.mostrarMensaje(QStringLiteral("No se pudo %1: %2").arg(accion, detalle), IconoMensaje::Error, kTitulo);
}

void frmGestosPedidos::cargarPedidosPendientes() {
  // Without the blocker, clearContents, setRowCount and clearSelection would fire
  // itemSelectionChanged on a half-built list; it is released only when the function returns.
  const QSignalBlocker bloqueo(msgPedidos_);
  msgPedidos_->clearContents();
  msgPedidos_->setRowCount(0);
  msgPedidos_->setColumnCount(2);
  msgPedidos_->setColumnHidden(0, true);
  msgPedidos_->setColumnWidth(1, kAnchoDomicilio);
  try {
    auto rs = getPedidosEspera(dao_);
    // Rows whose idMesa is not a number are skipped. For example, table 2005 gives the cells
    // "2005" and "Domicilio 5".
    while (!DAO_Conexion::RsVacio(rs)) {
      const Variant mesa = rs->value(QStringLiteral("idMesa"));
      if (esNumero(mesa))
        agregarFila(msgPedidos_, vb::CStr(mesa) + QLatin1Char('\t') + QStringLiteral("Domicilio ") +
                                     vb::textoDoble(vb::CDbl(mesa) - 2000));
      rs->moveNext();
    }
  } catch (const ErrorVB& e) {
    informarError(QStringLiteral("cargar la lista de pedidos"), e.descripcion());
  } catch (const std::exception& e) {
    informarError(QStringLiteral("cargar la lista de pedidos"), QString::fromUtf8(e.what()));
  }
  // Nothing is selected after a reload, so a new click is needed to show an order.
  msgPedidos_->clearSelection();
}

// Emptying mesaSeleccionada_ makes confirmar and rechazar do nothing until a new order with lines
// is loaded.
void frmGestosPedidos::limpiarPedido() {
  msgPedido_->setRowCount(0);
  msgPedido_->setColumnWidth(1, kAnchoProducto);
  lblNombre_->clear();
  lblDireccion_->clear();
  lblTelefono_->clear();
  mesaSeleccionada_.clear();
}

void frmGestosPedidos::seleccionarPedido() {
  const int fila = msgPedidos_->currentRow();
  const QTableWidgetItem* celda = fila >= 0 ? msgPedidos_->item(fila, 0) : nullptr;
  const QString mesa = celda ? celda->text() : QString();
  if (mesa.isEmpty()) return;
  try {
    // The query runs before the old order is cleared, so if it raises, the previous order and its
    // mesaSeleccionada_ stay in place.
    auto rs = getProductosEspera(dao_, mesa);
    limpiarPedido();
    QStringList raros;
    if (!DAO_Conexion::RsVacio(rs)) {
      // Set only when the query returns a row; an order without lines leaves the selection empty.
      mesaSeleccionada_ = mesa;
      const struct {
        const char* campo;
        QLabel* etiqueta;
      } cliente[] = {{"clienteNombre", lblNombre_}, {"clientedireccion", lblDireccion_}, {"clienteTelefono", lblTelefono_}};
      for (const auto& c : cliente) {
        const Variant v = rs->value(QString::fromLatin1(c.campo));
        if (v.esNulo())
          raros.append(QStringLiteral("el pedido no trae %1").arg(QString::fromLatin1(c.campo)));
        else
          c.etiqueta->setText(vb::CStr(v));
      }
    }
    double total = 0;
    while (!DAO_Conexion::RsVacio(rs)) {
      const Variant cantidad = rs->value(QStringLiteral("Cantidad"));
      // A line whose quantity is not a number is skipped without notice; one with a non-numeric
      // value is reported instead.
      if (esNumero(cantidad)) {
        const Variant valor = rs->value(QStringLiteral("valor"));
        if (esNumero(valor)) {
          // Amounts and quantities are shown as absolute values, since booked lines store a
          // negative quantity. Quantity -2 with valor 3500 shows as 2 and 3500 in locale format.
          const double v = std::fabs(vb::CDbl(valor));
          agregarFila(msgPedido_, vb::textoDoble(std::fabs(vb::CDbl(cantidad))) + QLatin1Char('\t') +
                                      vb::CStr(rs->value(QStringLiteral("NombreProducto"))) + QLatin1Char('\t') +
                                      formatoNumero(v),
                      {0, 2});
          total += v;
        } else {
          raros.append(QStringLiteral("una línea sin valor (idComanda %1)")
                           .arg(vb::CStr(rs->value(QStringLiteral("idComanda")))));
        }
      }
      rs->moveNext();
    }
    agregarFila(msgPedido_, QString());
    // After a blank row, the cells are empty, TOTAL and the sum. Lines worth 3500 and 12000 give a
    // total of 15500 in locale format.
    agregarFila(msgPedido_, QStringLiteral("\tTOTAL\t") + formatoNumero(std::fabs(total)), {2});
    // All anomalies of the order go in one message, shown after the grid is filled.
    if (!raros.isEmpty())
      avisos_.mostrarMensaje(QStringLiteral("Pedido de la mesa %1: %2").arg(mesa, raros.join(QStringLiteral("; "))),
                             IconoMensaje::Exclamacion, kTitulo);
  } catch (const ErrorVB& e) {
    informarError(QStringLiteral("mostrar el pedido de la mesa %1").arg(mesa), e.descripcion());
  } catch (const std::exception& e) {
    informarError(QStringLiteral("mostrar el pedido de la mesa %1").arg(mesa), QString::fromUtf8(e.what()));
  }
}

// Passes the program's work date and the clock's current time for the confirmation.
void frmGestosPedidos::confirmar() {
  if (!mesaSeleccionada_.isEmpty()) {
    try {
      confirmarPedidoEspera(dao_, mesaSeleccionada_, valores_.fechaTrabajo, reloj_.ahora());
    } catch (const ErrorVB& e) {
      informarError(QStringLiteral("confirmar el pedido de la mesa %1").arg(mesaSeleccionada_), e.descripcion());
    } catch (const std::exception& e) {
      informarError(QStringLiteral("confirmar el pedido de la mesa %1").arg(mesaSeleccionada_),
                    QString::fromUtf8(e.what()));
    }
  }
  // Runs even after a failure, so the window shows the database's current pending orders.
  limpiarPedido();
  cargarPedidosPendientes();
}

// Same flow as confirmar, without a date or time.
void frmGestosPedidos::rechazar() {
  if (!mesaSeleccionada_.isEmpty()) {
    try {
      rechazarPedidoEspera(dao_, mesaSeleccionada_);
    } catch (const ErrorVB& e) {
      informarError(QStringLiteral("rechazar el pedido de la mesa %1").arg(mesaSeleccionada_), e.descripcion());
    } catch (const std::exception& e) {
      informarError(QStringLiteral("rechazar el pedido de la mesa %1").arg(mesaSeleccionada_),
                    QString::fromUtf8(e.what()));
    }
  }
  limpiarPedido();
  cargarPedidosPendientes();
}
