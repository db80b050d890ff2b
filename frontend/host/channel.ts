// Streams of ordered messages from a host command back to the page.
import { invoke } from "./bridge";

export const channelFetchCommand = "plugin:__CHANNEL__|fetch";

export type ChannelEntry<T> = { index: number; message: T } | { index: number; end: true };

/** Fetches a channel's queued entries; the host keeps them until asked. */
export type ChannelFetch<T> = (id: number) => Promise<ChannelEntry<T>[]>;

const liveChannels = new Map<number, Channel<unknown>>();
let nextId = 1;

function installWakeHook() {
  const bridge = window.__VORNIK_IPC__;
  if (bridge && !bridge.wake) {
    bridge.wake = (id) => void liveChannels.get(id)?.pull();
  }
}

export class Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  private nextIndex = 0;
  private endIndex: number | null = null;
  private held = new Map<number, T>();
  private released = false;

  constructor(
    onmessage: (message: T) => void = () => {},
    private readonly fetchEntries: ChannelFetch<T> = (id) =>
      invoke<ChannelEntry<T>[]>(channelFetchCommand, { id }),
  ) {
    this.onmessage = onmessage;
    this.id = nextId++;
    liveChannels.set(this.id, this as Channel<unknown>);
    if (typeof window !== "undefined") installWakeHook();
  }

  toIpcArgument(): string {
    return `__CHANNEL__:${this.id}`;
  }

  get isReleased(): boolean {
    return this.released;
  }

  /** Asks the host for whatever it has queued and delivers it. */
  async pull(): Promise<void> {
    if (this.released) return;
    this.receive(await this.fetchEntries(this.id));
  }

  /** Delivers entries strictly in index order, however they arrive. */
  receive(entries: ChannelEntry<T>[]): void {
    for (const entry of entries) {
      if (this.released) return;
      if ("end" in entry) {
        this.endIndex = entry.index;
      } else if (entry.index >= this.nextIndex) {
        this.held.set(entry.index, entry.message);
      }
    }
    while (this.held.has(this.nextIndex)) {
      const message = this.held.get(this.nextIndex) as T;
      this.held.delete(this.nextIndex);
      this.nextIndex += 1;
      try {
        this.onmessage(message);
      } catch (error) {
        // One failing handler call must not stop the stream.
        console.error(error);
      }
    }
    if (this.endIndex !== null && this.endIndex === this.nextIndex) this.release();
  }

  private release() {
    this.released = true;
    this.held.clear();
    liveChannels.delete(this.id);
  }
}
