// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { Channel, type ChannelEntry } from "./channel";

const noFetch = async () => [];

function entries(count: number): ChannelEntry<string>[] {
  const list: ChannelEntry<string>[] = [];
  for (let i = 0; i < count; i++) list.push({ index: i, message: `m${i}` });
  list.push({ index: count, end: true });
  return list;
}

describe("Channel", () => {
  it("delivers a shuffled sequence in index order and releases after the end", () => {
    const seen: string[] = [];
    const channel = new Channel<string>((m) => seen.push(m), noFetch);
    const shuffled = [5, 2, 8, 0, 7, 1, 3, 6, 4].map((i) => entries(8)[i]);
    for (const entry of shuffled) channel.receive([entry]);
    expect(seen).toEqual(["m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"]);
    expect(channel.isReleased).toBe(true);
  });

  it("holds an early end marker until the messages before it are delivered", () => {
    const seen: string[] = [];
    const channel = new Channel<string>((m) => seen.push(m), noFetch);
    channel.receive([
      { index: 2, end: true },
      { index: 1, message: "b" },
    ]);
    expect(seen).toEqual([]);
    expect(channel.isReleased).toBe(false);
    channel.receive([{ index: 0, message: "a" }]);
    expect(seen).toEqual(["a", "b"]);
    expect(channel.isReleased).toBe(true);
    channel.receive([{ index: 2, message: "late" }]);
    expect(seen).toEqual(["a", "b"]);
  });

  it("keeps delivering after the handler throws", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    const channel = new Channel<string>((m) => {
      seen.push(m);
      if (m === "m1") throw new Error("handler failed");
    }, noFetch);
    channel.receive(entries(3));
    expect(seen).toEqual(["m0", "m1", "m2"]);
    expect(errors).toHaveBeenCalledOnce();
    errors.mockRestore();
  });

  it("pulls queued entries when the host wakes it", async () => {
    const seen: number[] = [];
    const batches: ChannelEntry<number>[][] = [
      [{ index: 1, message: 20 }],
      [
        { index: 0, message: 10 },
        { index: 2, end: true },
      ],
    ];
    const channel = new Channel<number>(
      (m) => seen.push(m),
      async () => batches.shift() ?? [],
    );
    await channel.pull();
    await channel.pull();
    expect(seen).toEqual([10, 20]);
    expect(channel.isReleased).toBe(true);
    expect(channel.toIpcArgument()).toBe(`__CHANNEL__:${channel.id}`);
  });
});
