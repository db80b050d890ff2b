import { useEffect, useId, useState } from "react";
import { useNavigate } from "react-router";
import {
  ArrowLeft,
  BookOpen,
  Download,
  LoaderCircle,
  RefreshCw,
  RotateCcw,
  Save,
} from "lucide-react";
import { Button } from "@/components/ui/Button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/Card";
import { ConfirmDialog } from "@/components/ConfirmDialog";
import { Input } from "@/components/ui/Input";
import { Label } from "@/components/ui/Label";
import { Notice } from "@/components/Notice";
import { editionName } from "@/store/editionName";
import {
  devlysFontStack,
  errorMessage,
  loadSettings,
  readAppVersion,
  resetAllData,
  useSettings,
  type Settings,
} from "@/store";
import { isUpdateInHand, UpdateDialog, useUpdate } from "@/updates";
import { FontSizeField } from "./FontSizeField";
import { ResetOverlay, resetWord } from "./ResetOverlay";
import { cleanSettings, englishSize, hindiSize, isDirty } from "./settingsForm";

/** Route "/settings": the manual, software updates, the three preferences and the reset. */
export function SettingsScreen() {
  const navigate = useNavigate();
  const { settings, updateSettings } = useSettings();
  const [draft, setDraft] = useState<Settings>(settings);
  const [shared, setShared] = useState<Settings>(settings);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [resetStep, setResetStep] = useState(false);
  const [resetText, setResetText] = useState("");
  const [version, setVersion] = useState<string | null>(null);
  const [updateOpen, setUpdateOpen] = useState(false);
  const nameId = useId();

  // A saved or reset record replaces the working copy, so the cleaned values show at once.
  if (shared !== settings) {
    setShared(settings);
    setDraft(settings);
  }

  useEffect(() => {
    let live = true;
    readAppVersion().then(
      (answer) => {
        if (live && typeof answer === "string") setVersion(answer);
      },
      () => {
        // An unknown version shows as the product name alone.
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const dirty = isDirty(draft, settings);
  const edit = (change: Partial<Settings>) => setDraft((current) => ({ ...current, ...change }));

  const save = async () => {
    setSaving(true);
    setError("");
    setSuccess("");
    try {
      await updateSettings(cleanSettings(draft));
      setSuccess("Settings saved.");
    } catch (failure) {
      setError("Could not save settings: " + errorMessage(failure));
    } finally {
      setSaving(false);
    }
  };

  const openReset = () => {
    setResetText("");
    setResetStep(true);
  };

  const reset = async () => {
    try {
      await resetAllData();
      const defaults = await loadSettings();
      await updateSettings(defaults);
      navigate("/", { replace: true });
    } catch (failure) {
      setError("Reset failed: " + errorMessage(failure));
      setResetStep(false);
    }
  };

  return (
    <div className="min-h-screen bg-linear-to-b from-slate-100 to-slate-200 p-6">
      <div className="mx-auto flex max-w-3xl flex-col gap-6">
        <div>
          <Button variant="outline" className="gap-2" onClick={() => navigate("/")}>
            <ArrowLeft />
            Back
          </Button>
        </div>

        <div className="space-y-1">
          <h1 className="text-3xl font-bold text-slate-800">Settings</h1>
          <p className="text-muted-foreground">These apply to the demo test on this computer.</p>
        </div>

        {(error || success) && (
          <div className="space-y-2">
            <Notice message={error} onDismiss={() => setError("")} />
            <Notice message={success} tone="success" onDismiss={() => setSuccess("")} />
          </div>
        )}

        <Card className="shadow-sm">
          <CardContent className="flex items-center justify-between gap-4">
            <div className="space-y-1">
              <CardTitle className="text-lg">User manual</CardTitle>
              <CardDescription>
                How to load a question paper, run the demo test and save the answer sheet.
              </CardDescription>
            </div>
            <Button className="gap-2" onClick={() => navigate("/manual")}>
              <BookOpen />
              Open manual
            </Button>
          </CardContent>
        </Card>

        <UpdateCard version={version} onOpenDialog={() => setUpdateOpen(true)} />

        <Card className="shadow-sm">
          <CardHeader>
            <CardTitle className="text-lg">General</CardTitle>
          </CardHeader>
          <CardContent className="space-y-2">
            <Label htmlFor={nameId}>Organisation / centre name</Label>
            <Input
              id={nameId}
              value={draft.organization_name}
              placeholder="e.g. District Court, Jaipur"
              onChange={(event) => edit({ organization_name: event.target.value })}
            />
            <p className="text-xs text-muted-foreground">
              Shown on the home screen and printed on answer sheets.
            </p>
          </CardContent>
        </Card>

        <Card className="shadow-sm">
          <CardHeader>
            <CardTitle className="text-lg">Typing screen</CardTitle>
            <CardDescription>
              Text size for the passage and the typing box, on the demo exam screen.
            </CardDescription>
          </CardHeader>
          <CardContent className="space-y-5">
            <FontSizeField
              label="English font size"
              value={draft.english_font_size}
              min={englishSize.min}
              max={englishSize.max}
              onChange={(size) => edit({ english_font_size: size })}
              preview={
                <span className="font-mono">The quick brown fox jumps over the lazy dog.</span>
              }
            />
            <FontSizeField
              label="Hindi font size"
              value={draft.hindi_font_size}
              min={hindiSize.min}
              max={hindiSize.max}
              onChange={(size) => edit({ hindi_font_size: size })}
              preview={
                <span style={{ fontFamily: devlysFontStack }}>Hkkjr gekjk ns&apos;k gSA</span>
              }
            />
          </CardContent>
        </Card>

        <div className="flex justify-end gap-2">
          <Button variant="outline" disabled={!dirty || saving} onClick={() => setDraft(settings)}>
            Discard changes
          </Button>
          <Button className="gap-2" disabled={!dirty || saving} onClick={() => void save()}>
            {saving ? <LoaderCircle className="animate-spin" /> : <Save />}
            Save settings
          </Button>
        </div>

        <Card className="shadow-sm">
          <CardContent className="flex items-center justify-between gap-4">
            <div className="space-y-1">
              <CardTitle className="text-lg text-red-700">Reset software</CardTitle>
              <CardDescription>
                Deletes the loaded question papers and all settings. This cannot be undone.
              </CardDescription>
            </div>
            <Button variant="destructive" className="gap-2" onClick={openReset}>
              <RotateCcw />
              Reset software
            </Button>
          </CardContent>
        </Card>

        <p className="text-center text-xs text-muted-foreground">
          {version ? `${editionName} v${version}` : editionName}
        </p>
      </div>

      {resetStep && resetText !== resetWord && (
        <ResetOverlay
          text={resetText}
          onTextChange={setResetText}
          onCancel={() => setResetStep(false)}
        />
      )}
      <ConfirmDialog
        open={resetStep && resetText === resetWord}
        onOpenChange={(open) => {
          if (!open) setResetStep(false);
        }}
        title="Reset everything now?"
        description="All data will be deleted and the app will return to the home screen."
        confirmLabel="Delete all data"
        destructive
        onConfirm={reset}
      />
      <UpdateDialog open={updateOpen} onOpenChange={setUpdateOpen} />
    </div>
  );
}

function UpdateCard({
  version,
  onOpenDialog,
}: {
  version: string | null;
  onOpenDialog: () => void;
}) {
  const { status, newVersion, error, checkNow } = useUpdate();
  const inHand = isUpdateInHand(status);

  let description: string;
  if (inHand) {
    description = `Version ${newVersion ?? ""} is available (installed: ${version ?? "?"}).`;
  } else if (status === "checking") {
    description = "Checking for updates…";
  } else if (status === "none") {
    description = `You have the latest version${version ? ` (${version})` : ""}.`;
  } else if (status === "error") {
    description = error ?? "";
  } else {
    description = "Checks automatically when the computer is online.";
  }

  return (
    <Card className="shadow-sm">
      <CardContent className="flex items-center justify-between gap-4">
        <div className="space-y-1">
          <CardTitle className="text-lg">Software update</CardTitle>
          <CardDescription className={inHand ? "text-blue-700" : undefined}>
            {description}
          </CardDescription>
        </div>
        {inHand ? (
          <Button className="gap-2" onClick={onOpenDialog}>
            <Download />
            Update now
          </Button>
        ) : (
          <Button
            variant="outline"
            className="gap-2"
            disabled={status === "checking"}
            onClick={() => void checkNow()}
          >
            <RefreshCw className={status === "checking" ? "animate-spin" : undefined} />
            Check for updates
          </Button>
        )}
      </CardContent>
    </Card>
  );
}
