#pragma once

#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_progress.h"

#include <functional>
#include <string_view>

namespace provisioning {

class Connection;


// Puts the registry database `zelmora` back as the copy holds it: its tables and rows, then its
// views, triggers, routines and events, each made to run as the application account (never with
// more rights than it has on `zelmora`), then the application account with the password, as
// runAccountSetup does. Every statement is checked as checkRegistryCopy checks it before it is
// sent; the copy is read on a thread of the restore's own (see CopySource), progress is called
// on the caller's. All or nothing: the tables are filled in kRestoreDatabase and take the registry's
// place in one RENAME TABLE; after any failure, or OperationStopped from progress (called at
// each table's start and after each INSERT), the registry is put back as it was and
// kRestoreDatabase dropped before the exception goes on: a Failure then says first that the
// restore failed and the registry is as it was. noMoreStops is called where nothing may stop the
// restore any more: right before the registry is put back, or once the copy stands in its place
// and only what it replaced is cleared away. Raises Failure.
void restoreRegistryCopy(Connection& connection, CopySource& copy, std::string_view applicationPassword,
                         const std::function<void(const CopyProgress&)>& progress,
                         const std::function<void()>& noMoreStops = {});

} // namespace provisioning
