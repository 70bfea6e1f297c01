#pragma once

#include "provisioning/statement_text.h"

// The registry database's eight tables and the linked sample rows, as the statement texts that
// create and fill them. Texts are UTF-8.
namespace provisioning::registry {

extern const StatementText berloTable;
extern const StatementText berloSampleRow;
extern const StatementText dijTable;
extern const StatementText egyenlegTable;
extern const StatementText hanyadTable;
extern const StatementText hanyadSampleRow;
extern const StatementText kifizTable;
extern const StatementText kifizSampleRow;
extern const StatementText meghatalmTable;
extern const StatementText tulajTable;
extern const StatementText tulajSampleRow;
extern const StatementText hrszTable;
extern const StatementText hrszSampleRow;

} // namespace provisioning::registry
