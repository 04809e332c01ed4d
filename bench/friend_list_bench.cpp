// SPDX-License-Identifier: GPL-3.0-or-later
// The friend list's refresh with 100 and 1,000 friends: the refresh runs on every presence
// change and on the periodic refresh, so its cost with nothing changed is the idle cost.
#include "friends/ui/friend_list_model.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using norvelo::FriendListModel;
using norvelo::FriendRowState;

std::vector<FriendRowState> MakeStates(int count)
{
    std::vector<FriendRowState> states;
    for (int i = 0; i < count; ++i) {
        const std::string id = "friend" + std::to_string(i);
        states.push_back(
            {std::u16string(id.begin(), id.end()), static_cast<std::uint32_t>(i % 3), i % 2 == 0});
    }
    return states;
}

// Nothing changed since the last refresh: every row is looked up and left alone.
void BM_FriendListRefreshUnchanged(benchmark::State& state)
{
    FriendListModel model;
    const std::vector<FriendRowState> states = MakeStates(static_cast<int>(state.range(0)));
    model.refresh(states);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.refresh(states).changedRows);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FriendListRefreshUnchanged)->Arg(100)->Arg(1000);

// One friend's presence flips at each refresh, as when one friend comes and goes.
void BM_FriendListRefreshOneChanged(benchmark::State& state)
{
    FriendListModel model;
    std::vector<FriendRowState> states = MakeStates(static_cast<int>(state.range(0)));
    model.refresh(states);
    FriendRowState& last = states.back();
    for (auto _ : state) {
        last.presence = last.presence == 1 ? 0 : 1;
        last.linkUp = last.presence == 1;
        benchmark::DoNotOptimize(model.refresh(states).changedRows);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FriendListRefreshOneChanged)->Arg(100)->Arg(1000);

} // namespace
