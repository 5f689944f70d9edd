/*
 * A window listing the failing records read through RegistrosFallidos on the given DAO_Conexion,
 * one row per record, with buttons to retry one, retry all or discard one. Each action builds a
 * fresh RegistrosFallidos. Every change goes through cambiar: on success it reloads the list and
 * emits estadoCambiado; on an ErrorVB it puts the cause in the summary label and keeps the old
 * rows. The chosen record's id is read back from the first column's text, so that column must hold
 * the id.
 */
#include "app/frm_registros_fallidos.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

#include "core/errores.h"
#include "db/dao_conexion.h"
#include "queue/registros_fallidos.h"

frmRegistrosFallidos::frmRegistrosFallidos(DAO_Conexion& dao, QWidget* parent) : QWidget(parent), dao_(dao) {
  setObjectName(QStringLiteral("frmRegistrosFallidos"));
  setWindowTitle(QStringLiteral("Registros fallidos"));
  resize(900, 360);
  lblResumen = new QLabel(this);
  // Nine columns, matching the nine cells cargarLista builds for each row; the two counts must
  // stay equal.
  msgFallidos = new QTableWidget(0, 9, this);
  msgFallidos->setObjectName(QStringLiteral("msgFallidos"));
  msgFallidos->setHorizontalHeaderLabels({QStringLiteral("Id"), QStringLiteral("Estado"), QStringLiteral("Tipo"),
                                          QStringLiteral("Tabla"), QStringLiteral("Origen"), QStringLiteral("Campo1"),
                                          QStringLiteral("Intentos"), QStringLiteral("Próximo intento"),
                                          QStringLiteral("Último error")});
  // Whole-row, single, read-only selection, so the current row's first column holds the id of the
  // record the person picked.
  msgFallidos->setSelectionBehavior(QAbstractItemView::SelectRows);
  msgFallidos->setSelectionMode(QAbstractItemView::SingleSelection);
  msgFallidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  msgFallidos->horizontalHeader()->setStretchLastSection(true);
  msgFallidos->verticalHeader()->setVisible(false);
  cmdReintentar = new QPushButton(QStringLiteral("Reintentar"), this);
  cmdReintentarTodos = new QPushButton(QStringLiteral("Reintentar todos"), this);
  cmdDescartar = new QPushButton(QStringLiteral("Descartar"), this);
  cmdActualizar = new QPushButton(QStringLiteral("Actualizar"), this);

  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {cmdReintentar, cmdReintentarTodos, cmdDescartar}) botones->addWidget(b);
  botones->addStretch();
  botones->addWidget(cmdActualizar);
  auto* principal = new QVBoxLayout(this);
  principal->addWidget(lblResumen);
  principal->addWidget(msgFallidos, 1);
  principal->addLayout(botones);

  // Set before any click can arrive; tests replace it to answer without a box, and only Yes counts
  // as consent.
  confirmarDescarte = [this](int32_t id) {
    return QMessageBox::question(this, windowTitle(),
                                 QStringLiteral("¿Eliminar el registro %1? No se aplicará ni se enviará.").arg(id)) ==
           QMessageBox::Yes;
  };
  // With no row chosen, idSeleccionado gives 0 and the click does nothing, since 0 is what the
  // all-records button sends.
  connect(cmdReintentar, &QPushButton::clicked, this, [this] {
    if (const int32_t id = idSeleccionado(); id > 0) reintentar(id);
  });
  // The all-records button passes id 0, which the single-record button never sends.
  connect(cmdReintentarTodos, &QPushButton::clicked, this, [this] { reintentar(0); });
  connect(cmdDescartar, &QPushButton::clicked, this, &frmRegistrosFallidos::descartar);
  connect(cmdActualizar, &QPushButton::clicked, this, &frmRegistrosFallidos::cargarLista);
  // Read at once, so the window opens with the current list.
  cargarLista();
}

void frmRegistrosFallidos::cargarLista() {
  // Emptied first, so a failed read leaves no stale rows and the buttons below end up disabled.
  msgFallidos->setRowCount(0);
  try {
    RegistrosFallidos fallidos(dao_);
    const auto lista = fallidos.listar();
    // The label's counts come from resumen, not from counting the listed rows.
    const ResumenFallidos r = fallidos.resumen();
    lblResumen->setText(QStringLiteral("%1 en reintento, %2 apartado(s)").arg(r.reintentando).arg(r.apartados));
    msgFallidos->setRowCount(static_cast<int>(lista.size()));
    for (int i = 0; i < static_cast<int>(lista.size()); ++i) {
      const RegistroFallido& f = lista[static_cast<size_t>(i)];
      const QStringList celdas = {QString::number(f.id),
                                  f.apartado ? QStringLiteral("apartado") : QStringLiteral("reintento"),
                                  f.tipo,
                                  QString::number(f.tabla),
                                  f.origen,
                                  f.campo1,
                                  QString::number(f.intentos),
                                  f.apartado ? QString() : f.proximoIntento,
                                  f.ultimoError};
      // The table takes ownership of each new item.
      for (int c = 0; c < celdas.size(); ++c) msgFallidos->setItem(i, c, new QTableWidgetItem(celdas[c]));
    }
  } catch (const ErrorVB& e) {
    // Only ErrorVB is caught; the label then carries its description in place of the counts.
    lblResumen->setText(QStringLiteral("No se pudo leer la lista: ") + e.descripcion());
  }
  // The three change buttons follow the rows; Actualizar is never disabled here, so the list can
  // always be read again.
  const bool hay = msgFallidos->rowCount() > 0;
  cmdReintentar->setEnabled(hay);
  cmdReintentarTodos->setEnabled(hay);
  cmdDescartar->setEnabled(hay);
}

// 0 means no choice: no current row, no item in its first column, or text that is not a number.
int32_t frmRegistrosFallidos::idSeleccionado() const {
  const int fila = msgFallidos->currentRow();
  if (fila < 0 || !msgFallidos->item(fila, 0)) return 0;
  return msgFallidos->item(fila, 0)->text().toInt();
}

// A failing change returns before the reload, so the error stays in the label instead of being
// replaced by cargarLista's summary, and no signal is sent.
void frmRegistrosFallidos::cambiar(const QString& queNoSePudo, const std::function<void(RegistrosFallidos&)>& cambio) {
  try {
    RegistrosFallidos fallidos(dao_);
    cambio(fallidos);
  } catch (const ErrorVB& e) {
    lblResumen->setText(QStringLiteral("No se pudo %1: %2").arg(queNoSePudo, e.descripcion()));
    return;
  }
  cargarLista();
  emit estadoCambiado();
}

void frmRegistrosFallidos::reintentar(int32_t id) {
  cambiar(QStringLiteral("reintentar"), [id](RegistrosFallidos& f) { f.reintentar(id); });
}

void frmRegistrosFallidos::descartar() {
  const int32_t id = idSeleccionado();
  // Nothing happens without a chosen row or when the person declines.
  if (id <= 0 || !confirmarDescarte(id)) return;
  cambiar(QStringLiteral("descartar"), [id](RegistrosFallidos& f) { f.descartar(id); });
}
