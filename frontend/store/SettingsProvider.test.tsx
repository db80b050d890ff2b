import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsProvider, useSettings, type Settings, type SettingsContextValue } from "./index";
import { FakeSqlHost } from "@/testing/fakeSqlHost";
import { fakeBridge as bridge } from "@/host/__mocks__/bridge";

vi.mock("@/host/bridge");

let host: FakeSqlHost;

beforeEach(() => {
  host = new FakeSqlHost();
  host.tableExists = true;
  bridge.invoke = host.invoke;
});

const initial: Settings = {
  organization_name: "First",
  english_font_size: 24,
  hindi_font_size: 36,
};

// Renders the provider around a probe that records every context value it is drawn with.
function renderProvider(start: Settings = initial) {
  const seen: SettingsContextValue[] = [];
  function Probe() {
    const value = useSettings();
    seen.push(value);
    return <p data-testid="org">{value.settings.organization_name}</p>;
  }
  const view = render(
    <SettingsProvider initial={start}>
      <Probe />
    </SettingsProvider>,
  );
  return { seen, view, Probe, latest: () => seen[seen.length - 1] };
}

describe("SettingsProvider", () => {
  it("saves, then shares the record, with the same updateSettings throughout", async () => {
    const { seen, latest } = renderProvider();
    const update = latest().updateSettings;
    const next: Settings = {
      organization_name: "Second",
      english_font_size: 30,
      hindi_font_size: 40,
    };

    await act(() => update(next));

    expect(screen.getByTestId("org").textContent).toBe("Second");
    expect(latest().settings).toEqual(next);
    expect(host.rows.get("english_font_size")).toBe("30");
    expect(new Set(seen.map((value) => value.updateSettings)).size).toBe(1);
  });

  it("keeps the shared record and reports the failure when saving fails", async () => {
    const { latest } = renderProvider();
    host.failOnce("plugin:sql|execute", "database is locked");

    await act(async () => {
      await expect(latest().updateSettings({ ...initial, organization_name: "Lost" })).rejects.toBe(
        "database is locked",
      );
    });

    expect(screen.getByTestId("org").textContent).toBe("First");
    expect(latest().settings).toEqual(initial);
  });

  it("takes its initial record only once", () => {
    const { view, Probe, latest } = renderProvider();
    view.rerender(
      <SettingsProvider initial={{ ...initial, organization_name: "Ignored" }}>
        <Probe />
      </SettingsProvider>,
    );
    expect(latest().settings.organization_name).toBe("First");
  });

  it("refuses to be read outside a provider", () => {
    function Orphan() {
      useSettings();
      return null;
    }
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Orphan />)).toThrow(/SettingsProvider/);
    vi.mocked(console.error).mockRestore();
  });
});
