// Reads of the delivery orders waiting for confirmation: lines in state "Espera" on the
// delivery tables of COMANDAS, which the pending delivery orders window lists, confirms and
// rejects.
#pragma once

#include <QString>

#include "db/recordset.h"

class DAO_Conexion;

// One row per table that has waiting lines (column idmesa).
db::RecordsetPtr getPedidosEspera(DAO_Conexion& dao);
// The waiting lines of one table, every column.
db::RecordsetPtr getProductosEspera(DAO_Conexion& dao, const QString& idMesa);
