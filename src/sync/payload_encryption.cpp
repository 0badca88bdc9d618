/*
 * Passes the data maps of sync records through the encryption helper on their way to the service
 * and back. The upload side replaces the caller's list and lets a failure out to the caller. The
 * download side returns new records and carries on past values that do not open, only counting
 * them for the log.
 */
#include "sync/payload_encryption.hpp"

#include "sync/sec_helper.hpp"

namespace ksv {

namespace {

// A new list of copies whose data went through encryptRowFields; swapped in only when every
// record encrypted, so a failure leaves no half-encrypted list behind.
template <typename Record>
void encryptRecordsData(std::vector<Record>& records, const SecHelper& helper) {
    std::vector<Record> encrypted;
    encrypted.reserve(records.size());
    for (const Record& record : records) {
        Record copy = record;
        encryptRowFields(copy.data, helper);
        encrypted.push_back(std::move(copy));
    }
    // Reached only when no record threw, since the loop works on copies alone until here.
    records.swap(encrypted);
}

}  // namespace

void encryptUploadChanges(std::vector<UploadChange>& changes, const SecHelper& helper) {
    encryptRecordsData(changes, helper);
}

void encryptResolveItems(std::vector<ResolveItem>& items, const SecHelper& helper) {
    encryptRecordsData(items, helper);
}

std::vector<DownloadChange> decryptReceivedChanges(const std::vector<DownloadChange>& changes,
                                                   const SecHelper& helper) {
    std::vector<DownloadChange> out;
    out.reserve(changes.size());
    std::size_t unopened = 0;
    for (const DownloadChange& change : changes) {
        DownloadChange copy = change;
        // The counts add up over the list, so one log call covers it, and a record with unopened
        // values is still returned.
        unopened += decryptRowFields(copy.data, helper);
        out.push_back(std::move(copy));
    }
    logUnopenedEnvelopes(unopened, "the downloaded changes");
    return out;
}

GetDataResponse GetDataResponse::decrypted(const SecHelper& helper) const {
    GetDataResponse copy = *this;
    logUnopenedEnvelopes(decryptRowFields(copy.data, helper), "the fetched record");
    return copy;
}

}  // namespace ksv
