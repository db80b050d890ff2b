import { useEffect, useRef } from "react";
import { Download, LoaderCircle } from "lucide-react";
import { Button } from "@/components/ui/Button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/Dialog";
import { Notice } from "@/components/Notice";
import { isInstalling } from "./updateState";
import { useUpdate } from "./UpdateProvider";

export interface UpdateDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/**
 * Downloads and installs the update in hand. Opening it is the request: an update that is
 * available without an earlier failure starts at once. It cannot be closed while it runs.
 */
export function UpdateDialog({ open, onOpenChange }: UpdateDialogProps) {
  const { status, newVersion, currentVersion, notes, progress, error, install } = useUpdate();
  const busy = isInstalling(status);

  // Only the change to open starts anything; later status changes of an open dialog do not.
  const wasOpen = useRef(false);
  useEffect(() => {
    const opened = open && !wasOpen.current;
    wasOpen.current = open;
    if (opened && status === "available" && !error) void install();
  }, [open, status, error, install]);

  const requestOpenChange = (next: boolean) => {
    if (!busy) onOpenChange(next);
  };

  return (
    <Dialog open={open} onOpenChange={requestOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Download className="size-4" />
            {`Update to version ${newVersion ?? ""}`}
          </DialogTitle>
          <DialogDescription>
            {`Installed: ${currentVersion ?? "?"}. The app restarts by itself when the update is installed.`}
          </DialogDescription>
        </DialogHeader>
        {notes && (
          <div
            data-testid="release-notes"
            className="max-h-40 overflow-y-auto text-sm whitespace-pre-line text-slate-600"
          >
            {notes}
          </div>
        )}
        <Notice message={error} />
        {busy && <InstallProgress installing={status === "installing"} progress={progress} />}
        <DialogFooter>
          {!busy && (
            <>
              <Button variant="outline" onClick={() => requestOpenChange(false)}>
                Later
              </Button>
              {error && <Button onClick={() => void install()}>Try again</Button>}
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function InstallProgress({
  installing,
  progress,
}: {
  installing: boolean;
  progress: number | null;
}) {
  const sized = progress !== null;
  let text = "Installing… the app will close and reopen.";
  if (!installing) text = sized ? `Downloading ${progress}%` : "Downloading…";
  return (
    <div className="space-y-2">
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={sized ? progress : undefined}
        className="h-2 w-full overflow-hidden rounded-full bg-slate-200"
      >
        <div
          data-testid="progress-bar"
          className={
            sized
              ? "h-full bg-blue-600 transition-all duration-150"
              : "h-full w-full animate-pulse bg-blue-600 transition-all duration-150"
          }
          style={sized ? { width: `${progress}%` } : undefined}
        />
      </div>
      <div className="flex items-center gap-2 text-sm text-muted-foreground">
        <LoaderCircle className="size-4 animate-spin" />
        <span>{text}</span>
      </div>
    </div>
  );
}
