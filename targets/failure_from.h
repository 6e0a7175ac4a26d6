// The failure a failed exchange, feed read or look at a site page came to, from the
// typed results of the layers below.
#pragma once

#include "discovery.h"
#include "failure.h"
#include "feed_fetch.h"
#include "http_client.h"

namespace corvalle {

// An exchange that reached no answer (or one past a cap): `outcome` is not completed.
Failure TransferFailure(const HttpOutcome& outcome);
// A feed that was not read: `read` is not ok.
Failure FeedFailure(const FeedFetch& read);
// A site page that named no usable feed, for a reason other than naming none.
Failure PageFailure(const Discovery& found);

}  // namespace corvalle
