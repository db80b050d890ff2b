// A scripted stand-in for the host's version, updater and process commands in unit tests.
import type { ChannelEntry, Channel } from "@/host/channel";
import type { DownloadEvent, UpdateRecord } from "@/updates/updateState";

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export function updateRecord(version: string, rid: number, body: string | null = null) {
  return {
    rid,
    currentVersion: "0.2.0",
    version,
    date: null,
    body,
    rawJson: { version },
  } satisfies UpdateRecord;
}

type Handler = (args: unknown) => unknown;

/**
 * Each command answers from its own queue of planned answers (values, thrown texts or pending
 * promises), else from its standing answer. Every call is recorded.
 */
export class FakeUpdateHost {
  readonly calls: Array<{ name: string; args: unknown }> = [];
  private planned = new Map<string, Handler[]>();
  private standing = new Map<string, Handler>([
    ["plugin:app|version", () => "0.2.0"],
    ["plugin:updater|check", () => null],
    ["plugin:process|restart", () => null],
  ]);
  /** The progress channel of the latest download. */
  channel: Channel<DownloadEvent> | null = null;
  private nextIndex = 0;

  /** Every later call of `name` answers so. */
  always(name: string, handler: Handler): void {
    this.standing.set(name, handler);
  }

  /** The next call of `name` answers so. */
  once(name: string, handler: Handler): void {
    const queue = this.planned.get(name) ?? [];
    queue.push(handler);
    this.planned.set(name, queue);
  }

  callsNamed(name: string): unknown[] {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  /** Sends download events down the latest channel, numbered as the host numbers them. */
  emit(...events: DownloadEvent[]): void {
    const entries: ChannelEntry<DownloadEvent>[] = events.map((message) => ({
      index: this.nextIndex++,
      message,
    }));
    this.channel?.receive(entries);
  }

  readonly invoke = async (name: string, args?: unknown): Promise<unknown> => {
    this.calls.push({ name, args });
    if (name === "plugin:updater|download_and_install") {
      this.channel = (args as { onEvent: Channel<DownloadEvent> }).onEvent;
      this.nextIndex = 0;
    }
    const handler = this.planned.get(name)?.shift() ?? this.standing.get(name);
    if (!handler) throw `Command ${name} not found`;
    return handler(args);
  };
}
