#!/usr/bin/env bash
# One shard of a Vantorel batch per task of a Slurm job array:
#
#   sbatch --array=0-(N-1) coverage-array.sbatch SITES OUT [options]
#
# Task i of N computes the sites of the sites file SITES whose row, counted from 0,
# leaves i over when divided by N, each into a folder of its own under OUT (a folder
# every node sees), and skips those done before for the same inputs. The options
# are those of `vantorel-cli batch` (the analysis options of `vantorel-cli network`);
# give --cache-dir a folder on the shared file system too. Then merge, once every
# task has ended well:
#
#   sbatch --dependency=afterok:JOBID --wrap "vantorel-cli merge OUT --format geotiff --output map.tif"
#
# A task whose site fails ends with status 1 (the merge then waits); submit the same
# array again and only what is not done is computed. VANTOREL_CLI names the program
# when it is not on the nodes' PATH.
#SBATCH --job-name=vantorel-batch
#SBATCH --requeue
set -euo pipefail

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "coverage-array.sbatch: submit it as a job array: sbatch --array=0-(N-1) $0 SITES OUT [options]" >&2
  exit 2
fi
if [ $# -lt 2 ]; then
  echo "coverage-array.sbatch: usage: sbatch --array=0-(N-1) $0 SITES OUT [options]" >&2
  exit 2
fi
sites=$1
out=$2
shift 2
# The shard comes from SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT.
exec "${VANTOREL_CLI:-vantorel-cli}" batch --sites "$sites" --out "$out" "$@"
