#pragma once
// Result-code checking of catalog operations: a failed operation shows the "HRCHECK: "
// box and, by the answer, throws or lets the caller go on with an empty result.
#include <source_location>
#include <string>

#include "data/adox/catalog.h"
#include "reports/failure_box.h"

namespace reports {

// The system's message text for a result code, empty when it has none.
std::string SystemMessageText(data::adox::HRESULT code);

// The detail text of the failure box: "'op': message @ file/line", or
// "(op) Error: HEX (DEC) @ file/line" when the code has no message text.
std::string FailureDetail(const std::string& operation, data::adox::HRESULT code,
                          const std::string& file, int line);

// True when `code` is a success. On a failure asks `box`; No gives false, Yes and Cancel
// throw CatalogOperationError.
bool CheckCatalogResult(FailureBox& box, data::adox::HRESULT code, const char* operation,
                        std::source_location where = std::source_location::current());

}  // namespace reports
