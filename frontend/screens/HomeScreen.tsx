import { useId, useState } from "react";
import { useNavigate } from "react-router";
import { Download, MonitorPlay, Settings as SettingsIcon, type LucideIcon } from "lucide-react";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/Card";
import { editionName } from "@/store/editionName";
import { useSettings } from "@/store";
import { isUpdateInHand, UpdateDialog, useUpdate } from "@/updates";

/** One tile of the main menu: it either goes to a route or runs an action of the screen. */
type MenuEntry = {
  title: string;
  description: string;
  icon: LucideIcon;
  /** Classes of the icon's disc: its fill and the icon's colour. */
  accent: { disc: string; icon: string };
} & ({ path: string } | { action: () => void });

const fixedEntries: readonly MenuEntry[] = [
  {
    title: "Demo",
    description: "Try the typing test with your own question paper",
    icon: MonitorPlay,
    accent: { disc: "bg-amber-100", icon: "text-amber-700" },
    path: "/demo",
  },
  {
    title: "Settings",
    description: "User manual, preferences and reset",
    icon: SettingsIcon,
    accent: { disc: "bg-slate-200", icon: "text-slate-700" },
    path: "/settings",
  },
];

export function HomeScreen() {
  const { settings } = useSettings();
  const { status, newVersion, currentVersion } = useUpdate();
  const navigate = useNavigate();
  const [updateOpen, setUpdateOpen] = useState(false);
  const updateInHand = isUpdateInHand(status);

  const press = (entry: MenuEntry) => {
    if ("action" in entry) entry.action();
    else navigate(entry.path);
  };

  const entries: readonly MenuEntry[] = updateInHand
    ? [
        ...fixedEntries,
        {
          title: "Update",
          description: `Version ${newVersion ?? ""} is available. Click to download and install.`,
          icon: Download,
          accent: { disc: "bg-blue-100", icon: "text-blue-700" },
          action: () => setUpdateOpen(true),
        },
      ]
    : fixedEntries;

  return (
    <div className="flex min-h-screen flex-col bg-linear-to-b from-slate-100 to-slate-200">
      {updateInHand && (
        <div className="flex items-center justify-center gap-3 border-b border-blue-200 bg-blue-50 px-6 py-2 text-sm text-blue-900">
          <span>
            {`Update available: version ${newVersion ?? ""}${currentVersion ? ` (you have ${currentVersion})` : ""}.`}
          </span>
          <button
            type="button"
            className="font-medium underline"
            onClick={() => setUpdateOpen(true)}
          >
            Update now
          </button>
        </div>
      )}
      <main className="flex flex-1 items-center justify-center p-6">
        <Card className="w-full max-w-2xl shadow-xl">
          <CardHeader className="justify-items-center text-center">
            <img src="/vornik-mark.png" alt="" className="mb-1 size-20" />
            <CardTitle className="text-3xl font-bold">
              <h1>{editionName}</h1>
            </CardTitle>
            <CardDescription>{settings.organization_name || "Typing test demo"}</CardDescription>
          </CardHeader>
          <CardContent>
            <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
              {entries.map((entry) => (
                <MenuTile key={entry.title} entry={entry} onPress={() => press(entry)} />
              ))}
            </div>
          </CardContent>
        </Card>
      </main>
      <UpdateDialog open={updateOpen} onOpenChange={setUpdateOpen} />
    </div>
  );
}

function MenuTile({ entry, onPress }: { entry: MenuEntry; onPress: () => void }) {
  const titleId = useId();
  const descriptionId = useId();
  const Icon = entry.icon;
  return (
    <button
      type="button"
      aria-labelledby={titleId}
      aria-describedby={descriptionId}
      onClick={onPress}
      className="flex flex-col items-start gap-3 rounded-xl border border-slate-200 bg-white p-5 text-left shadow-sm transition hover:border-slate-300 hover:shadow-md"
    >
      <span
        className={`flex size-12 items-center justify-center rounded-full ${entry.accent.disc}`}
      >
        <Icon className={`size-6 ${entry.accent.icon}`} />
      </span>
      <span id={titleId} className="text-lg font-semibold text-slate-800">
        {entry.title}
      </span>
      <span id={descriptionId} className="text-sm text-muted-foreground">
        {entry.description}
      </span>
    </button>
  );
}
